#ifndef TESTS_SUPPORT_LINK_LOSS_H_
#define TESTS_SUPPORT_LINK_LOSS_H_

#include <memory>
#include <string>

namespace zelk {
namespace test {

// Link loss for tests that run the whole stack over loopback: the test
// binary moves into a network namespace of its own, where an nftables rule
// on loopback cuts signalling and media together while the fixture
// service's control port keeps passing.
//
// EnterIsolatedNetwork must be the first thing main() does, before any
// thread starts: a new user namespace cannot be entered by a process with
// threads, and a new network namespace entered later holds only the calling
// thread. Child processes (the fixture service) inherit the namespace. The
// binaries built with zelk_netns_test call it from their main.
//
// True when the process now lives in a network namespace of its own with
// loopback up; otherwise IsolatedNetworkError() says why, and LinkCut::Create
// refuses, so a rule never reaches the machine's own network.
bool EnterIsolatedNetwork();
bool InIsolatedNetwork();
const std::string& IsolatedNetworkError();

// Drops every packet on loopback, both directions, TCP, UDP and the rest,
// except TCP to or from one port (the control endpoint is HTTP). UDP of the
// same number is dropped: a media socket may get it from the kernel. Connections made before Drop live
// on: their packets are lost until Restore, then retransmissions get
// through. The rule goes with the object.
class LinkCut {
 public:
  // Null, with the reason in `error`, outside an isolated network or when
  // nft is missing or refuses.
  static std::unique_ptr<LinkCut> Create(int exempt_port, std::string* error);
  ~LinkCut();
  LinkCut(const LinkCut&) = delete;
  LinkCut& operator=(const LinkCut&) = delete;

  bool Drop();
  bool Restore();
  bool dropping() const { return dropping_; }
  int exempt_port() const { return exempt_port_; }
  // The last failure of nft.
  const std::string& error() const { return error_; }

 private:
  explicit LinkCut(int exempt_port) : exempt_port_(exempt_port) {}
  bool Load(const std::string& rules);

  const int exempt_port_;
  bool dropping_ = false;
  std::string error_;
};

// The message with which a test skips when the cut is not available.
std::string LinkCutSkipMessage(const std::string& error);

}  // namespace test
}  // namespace zelk

#endif  // TESTS_SUPPORT_LINK_LOSS_H_
