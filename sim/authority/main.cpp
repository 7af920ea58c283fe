// The authority test peer as a program: listens on 127.0.0.1, prints its port and runs
// until its input closes.
#include <iostream>
#include <string>

#include "authority/peer.h"

int main() {
  try {
    sim::authority::TAuthorityPeer peer;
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
