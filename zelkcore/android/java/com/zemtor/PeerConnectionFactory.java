package com.zemtor;

/** The added rotation switch of a native peer connection factory. */
public class PeerConnectionFactory {
  /** Whether frames are turned upright before encoding. */
  public static native void nativeSetRotationSwitch(long factory, boolean enable);
  public static native boolean nativeGetRotationSwitch(long factory);
}
