package org.zelk.webrtc.sdk;

import com.zemtor.VideoDecoderFactory;
import com.zemtor.VideoEncoderFactory;

/**
 * The media pieces of nativeInitialize: native addresses of the audio device module and the
 * audio codec factories, the Java video codec factories, and the threads owner the native
 * reports back.
 */
public class ZELKCoreMediaOption {
  static {
    System.loadLibrary("zelkcore_so");
  }

  public long audioDeviceModulePointer;
  public long audioEncoderFactoryPointer;
  public long audioDecoderFactoryPointer;
  public VideoEncoderFactory videoEncoderFactory;
  public VideoDecoderFactory videoDecoderFactory;
  public long coreThreadsOwnerPointer;

  public long getAudioDeviceModulePointer() { return audioDeviceModulePointer; }
  public long getAudioEncoderFactoryPointer() { return audioEncoderFactoryPointer; }
  public long getAudioDecoderFactoryPointer() { return audioDecoderFactoryPointer; }
  public VideoEncoderFactory getVideoEncoderFactory() { return videoEncoderFactory; }
  public VideoDecoderFactory getVideoDecoderFactory() { return videoDecoderFactory; }
  public void setCoreThreadsOwnerPointer(long pointer) { coreThreadsOwnerPointer = pointer; }
  public long getCoreThreadsOwnerPointer() { return coreThreadsOwnerPointer; }

  public static native void nativeFreeCoreThreadsOwner(long owner);
  public static native long nativeCreateVideoSource(boolean isScreencast, long owner);
}
