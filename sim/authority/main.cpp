// The authority test peer as a program: listens on 127.0.0.1 (the port of "--port N", else
// an ephemeral one), answers the service codes of the installation's task table from the
// seeded state of a demo employer ("--seed F" names another seed file, "--script S" a JSON
// file of per-code scripts), prints its port and runs until its input closes.
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "authority/peer.h"

namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    sim::authority::TPeerConfig config;
    std::string script;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--port" && i + 1 < argc) {
        config.port = std::stoi(argv[++i]);
      } else if (arg == "--seed" && i + 1 < argc) {
        config.seedJson = ReadFile(argv[++i]);
      } else if (arg == "--script" && i + 1 < argc) {
        script = ReadFile(argv[++i]);
      } else {
        std::cerr << "usage: authority-peer [--port N] [--seed F] [--script S]\n";
        return 2;
      }
    }
    sim::authority::TAuthorityPeer peer(config);
    // The installation's switch "CommType" selects the second transport.
    peer.ExpectTransport(sim::authority::TTransportKind::WinInet);
    peer.ServeInstallationRoutes();
    if (!script.empty()) peer.LoadScripts(script);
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
