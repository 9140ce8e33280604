// org.zelk.demo.DemoNatives: what the Java driver sets outside the bindings,
// as the C++ driver does through the process-wide resources: the addresses
// ICE gathers on (loopback, or a test's network namespace) and the seeded
// link loss of the factory's test options.
#include <string>
#include <vector>

#include "org_zelk_demo_DemoNatives.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_impl.h"

JNIEXPORT jboolean JNICALL Java_org_zelk_demo_DemoNatives_nativeSetFactoryOptions(
    JNIEnv* env, jclass, jlong engine, jobjectArray addresses, jint link_loss_percent,
    jlong link_seed) {
  if (engine == 0 || !addresses) return JNI_FALSE;
  std::vector<std::string> allowed;
  for (jsize i = 0; i < env->GetArrayLength(addresses); ++i) {
    auto text = static_cast<jstring>(env->GetObjectArrayElement(addresses, i));
    if (!text) continue;
    const char* chars = env->GetStringUTFChars(text, nullptr);
    allowed.emplace_back(chars);
    env->ReleaseStringUTFChars(text, chars);
    env->DeleteLocalRef(text);
  }
  auto* impl = static_cast<zelk::ZELKCoreImpl*>(reinterpret_cast<zelk::ZELKCore*>(engine));
  // The factory's options are set where the engine uses the factory.
  return impl->engine_thread()->Invoke<bool>(RTC_FROM_HERE, [&] {
    zelk::ZcoreGlobalRtcResource* resources = zelk::ZcoreGlobalRtcResource::Instance(false);
    if (!resources || !resources->pc_factory()) return false;
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = allowed;
    options.link_loss_percent_for_testing = link_loss_percent;
    options.link_seed_for_testing = static_cast<uint64_t>(link_seed);
    resources->pc_factory()->SetOptions(options);
    return true;
  }) ? JNI_TRUE : JNI_FALSE;
}
