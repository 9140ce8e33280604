// org.zelk.demo.DemoNatives: what the Java driver sets outside the bindings,
// as the C++ driver does through the process-wide resources: the addresses
// ICE gathers on (loopback, or a test's network namespace).
#include <string>
#include <vector>

#include "org_zelk_demo_DemoNatives.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_impl.h"

JNIEXPORT jboolean JNICALL Java_org_zelk_demo_DemoNatives_nativeAllowNetworks(
    JNIEnv* env, jclass, jlong engine, jobjectArray addresses) {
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
  return impl->engine_thread()->Invoke<bool>(RTC_FROM_HERE, [&allowed] {
    zelk::ZcoreGlobalRtcResource* resources = zelk::ZcoreGlobalRtcResource::Instance(false);
    if (!resources || !resources->pc_factory()) return false;
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = allowed;
    resources->pc_factory()->SetOptions(options);
    return true;
  }) ? JNI_TRUE : JNI_FALSE;
}
