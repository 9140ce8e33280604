#ifndef PC_SIMULCAST_DESCRIPTION_H_
#define PC_SIMULCAST_DESCRIPTION_H_

#include <string>
#include <vector>

namespace cricket {

// One rid of an a=simulcast list; paused when written with a leading "~".
struct SimulcastLayer {
  SimulcastLayer() = default;
  SimulcastLayer(const std::string& rid, bool is_paused) : rid(rid), is_paused(is_paused) {}
  bool operator==(const SimulcastLayer& o) const {
    return rid == o.rid && is_paused == o.is_paused;
  }
  std::string rid;
  bool is_paused = false;
};

// Each entry holds the alternatives of one stream ("a,b" in "a,b;c").
using SimulcastLayerList = std::vector<std::vector<SimulcastLayer>>;

// The a=simulcast line (RFC 8853).
struct SimulcastDescription {
  bool empty() const { return send_layers.empty() && receive_layers.empty(); }
  SimulcastLayerList send_layers;
  SimulcastLayerList receive_layers;
};

}  // namespace cricket

#endif  // PC_SIMULCAST_DESCRIPTION_H_
