// The web peer as a program: listens on 127.0.0.1 (the port of "--port N", else an
// ephemeral one; "--https" for TLS with a certificate made at start), prints its port
// (and for https the CA file on a second line) and serves until its input closes. Every
// path answers 200 with a "Date" header of the current time.
#include <iostream>
#include <string>

#include "webpeer/peer.h"

int main(int argc, char** argv) {
  try {
    sim::webpeer::TWebPeerConfig config;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--port" && i + 1 < argc) {
        config.port = std::stoi(argv[++i]);
      } else if (arg == "--https") {
        config.https = true;
      } else {
        std::cerr << "usage: web-peer [--port N] [--https]\n";
        return 2;
      }
    }
    sim::webpeer::TWebPeer peer(config);
    sim::webpeer::TRoute ok;
    ok.body = "ok";
    peer.SetRoute("/", ok);
    std::cout << peer.Port() << std::endl;
    if (config.https) std::cout << peer.CaFile() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "web-peer: " << e.what() << '\n';
    return 1;
  }
}
