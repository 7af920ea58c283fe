// The authority test peer as a program: listens on 127.0.0.1 (the port of "--port N", else
// an ephemeral one), serves the routes of the installation's task table, prints its port
// and runs until its input closes.
#include <iostream>
#include <string>

#include "authority/peer.h"

int main(int argc, char** argv) {
  try {
    sim::authority::TPeerConfig config;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--port" && i + 1 < argc) {
        config.port = std::stoi(argv[++i]);
      } else {
        std::cerr << "usage: authority-peer [--port N]\n";
        return 2;
      }
    }
    sim::authority::TAuthorityPeer peer(config);
    peer.ServeInstallationRoutes();
    std::cout << peer.Port() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "authority-peer: " << e.what() << '\n';
    return 1;
  }
}
