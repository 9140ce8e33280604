// org.zelk.demo.DemoNatives: what the Java driver sets outside the bindings,
// as the C++ driver does through the process-wide resources: candidates on
// loopback only.
#include "org_zelk_demo_DemoNatives.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_impl.h"

JNIEXPORT jboolean JNICALL Java_org_zelk_demo_DemoNatives_nativeLoopbackIce(JNIEnv*, jclass,
                                                                          jlong engine) {
  if (engine == 0) return JNI_FALSE;
  auto* impl = static_cast<zelk::ZELKCoreImpl*>(reinterpret_cast<zelk::ZELKCore*>(engine));
  // The factory's options are set where the engine uses the factory.
  return impl->engine_thread()->Invoke<bool>(RTC_FROM_HERE, [] {
    zelk::ZcoreGlobalRtcResource* resources = zelk::ZcoreGlobalRtcResource::Instance(false);
    if (!resources || !resources->pc_factory()) return false;
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    resources->pc_factory()->SetOptions(options);
    return true;
  }) ? JNI_TRUE : JNI_FALSE;
}
