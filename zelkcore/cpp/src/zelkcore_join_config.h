#ifndef ZELKCORE_JOIN_CONFIG_H_
#define ZELKCORE_JOIN_CONFIG_H_

#include <cstdint>
#include <string>

#include "sdk/sdk_base/mrl_device_info.h"
#include "sdk/zcore_control/bean/mrl_join_config.h"
#include "vt/zcore_vt_result.h"
#include "zelkcore_defines.h"

namespace zelk {

// "anchor" for 20, "audience" for 21, else empty.
const char* RoleToString(int32_t role);

// Fills the room's part of `config` from the room parameters, the VT result
// of its client id and the device record; the rest of `config` (the
// experimental and media settings) is kept.
void FillJoinConfig(MrlJoinConfig* config, const ZELKCoreRoomParams& params,
                    const ZcoreVTResult& result, const MrlDeviceInfo& device);

// The configuration as the enter line shows it: the token and the user sig
// masked, node URLs without their query.
std::string RoomParamsToString(const MrlJoinConfig& config);

}  // namespace zelk

#endif  // ZELKCORE_JOIN_CONFIG_H_
