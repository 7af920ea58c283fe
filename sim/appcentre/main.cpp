// The application-centre peer as a program: listens on 127.0.0.1 (the port of "--port N",
// else an ephemeral one) over https with a certificate made at start ("--http" for plain
// http), prints its port, then the CA file (https) and the address template, and serves
// until its input closes. "--answer CODE=URL,VERSION,MD5" puts a package into the table;
// other codes answer an error head.
#include <iostream>
#include <string>

#include "appcentre/peer.h"

int main(int argc, char** argv) {
  try {
    sim::appcentre::TAppCentreConfig config;
    std::vector<std::pair<std::string, sim::appcentre::TAppAnswer>> answers;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--port" && i + 1 < argc) {
        config.port = std::stoi(argv[++i]);
      } else if (arg == "--http") {
        config.https = false;
      } else if (arg == "--answer" && i + 1 < argc) {
        const std::string spec = argv[++i];
        const std::size_t eq = spec.find('=');
        if (eq == std::string::npos || eq == 0) throw std::invalid_argument("--answer CODE=URL,VERSION,MD5");
        sim::appcentre::TAppAnswer answer;
        std::string rest = spec.substr(eq + 1);
        const std::size_t c1 = rest.find(',');
        const std::size_t c2 = c1 == std::string::npos ? std::string::npos : rest.find(',', c1 + 1);
        answer.appUrl = rest.substr(0, c1);
        if (c1 != std::string::npos) answer.appVersion = rest.substr(c1 + 1, c2 == std::string::npos ? c2 : c2 - c1 - 1);
        if (c2 != std::string::npos) answer.md5Code = rest.substr(c2 + 1);
        answers.emplace_back(spec.substr(0, eq), answer);
      } else {
        std::cerr << "usage: appcentre-peer [--port N] [--http] [--answer CODE=URL,VERSION,MD5]...\n";
        return 2;
      }
    }
    sim::appcentre::TAppCentrePeer peer(config);
    for (const auto& [code, answer] : answers) peer.SetAnswer(code, answer);
    std::cout << peer.Port() << std::endl;
    if (config.https) std::cout << peer.CaFile() << std::endl;
    std::cout << peer.UrlTemplate() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "appcentre-peer: " << e.what() << '\n';
    return 1;
  }
}
