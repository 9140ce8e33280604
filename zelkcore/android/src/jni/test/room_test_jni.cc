// Test-only natives of org.zelk.webrtc.sdk.RoomTestNatives: what a test in
// rooms of the local service sets before entering (its CA, loopback ICE).
#include "org_zelk_webrtc_sdk_RoomTestNatives.h"
#include "rtc_base/ssl_adapter.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_impl.h"

// Copies the path out of the Java string first, so the JNI buffer is already released when the SSL
// adapter runs; the adapter's result comes back as a jboolean.
JNIEXPORT jboolean JNICALL Java_org_zelk_webrtc_sdk_RoomTestNatives_nativeTrustCa(JNIEnv* env,
                                                                                 jclass,
                                                                                 jstring path) {
  const char* chars = env->GetStringUTFChars(path, nullptr);
  std::string ca(chars);
  env->ReleaseStringUTFChars(path, chars);
  return rtc::SSLAdapter::SetTrustedCaFileForTesting(ca) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_RoomTestNatives_nativeLoopbackIce(JNIEnv*, jclass,
                                                                                 jlong engine) {
  // The jlong is turned back into a ZELKCore pointer and then downcast, so that static_cast can
  // adjust the address if the base is not at offset zero.
  auto* impl = static_cast<zelk::ZELKCoreImpl*>(reinterpret_cast<zelk::ZELKCore*>(engine));
  // Invoke blocks until the lambda has run, so the options are set on return; they apply to peer
  // connections created afterwards.
  impl->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    zelk::ZcoreGlobalRtcResource::Instance(false)->pc_factory()->SetOptions(options);
  });
}
