// com.zemtor.PeerConnectionFactory: the factory's added rotation switch.
#include "api/peer_connection_interface.h"
#include "com_zemtor_PeerConnectionFactory.h"
#include "api/jni/java_types.h"

JNIEXPORT void JNICALL Java_com_zemtor_PeerConnectionFactory_nativeSetRotationSwitch(
    JNIEnv*, jclass, jlong factory, jboolean enable) {
  webrtc::jni::JavaToNativePointer<webrtc::PeerConnectionFactoryInterface>(factory)
      ->SetRotationSwitch(enable != JNI_FALSE);
}

JNIEXPORT jboolean JNICALL Java_com_zemtor_PeerConnectionFactory_nativeGetRotationSwitch(
    JNIEnv*, jclass, jlong factory) {
  return webrtc::jni::JavaToNativePointer<webrtc::PeerConnectionFactoryInterface>(factory)
                 ->GetRotationSwitch()
             ? JNI_TRUE
             : JNI_FALSE;
}
