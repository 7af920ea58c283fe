// The cloud service's test peer as a program: "cloud-peer --port N --root DIR" keeps its
// state in DIR, listens on 127.0.0.1:N (an ephemeral port without --port), prints its port
// and runs until its input closes.
#include <iostream>
#include <string>

#include "cloud/peer.h"

int main(int argc, char** argv) {
  try {
    sim::cloud::TCloudPeerConfig config;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--port" && i + 1 < argc) {
        config.port = std::stoi(argv[++i]);
      } else if (arg == "--root" && i + 1 < argc) {
        config.root = argv[++i];
      } else {
        std::cerr << "usage: cloud-peer [--port N] --root DIR\n";
        return 2;
      }
    }
    if (config.root.empty()) {
      std::cerr << "usage: cloud-peer [--port N] --root DIR\n";
      return 2;
    }
    sim::cloud::TCloudPeer peer(config);
    std::cout << peer.Port() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "cloud-peer: " << e.what() << '\n';
    return 1;
  }
}
