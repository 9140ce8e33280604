package com.zemtor.audio;

/**
 * Native audio device modules over the virtual device: a tone, a WAV file or silence in; a
 * WAV file (or nothing, for a null path) out. Each address carries one reference, dropped by
 * nativeRelease.
 */
public class VirtualAudioDeviceModule {
  public static native long nativeCreateTone(int sampleRate, int channels, double frequencyHz,
      int amplitude, String wavOut);
  /** 0 when the file cannot be read. */
  public static native long nativeCreateWav(String wavIn, boolean loop, String wavOut);
  public static native long nativeCreateSilence(int sampleRate, int channels, String wavOut);
  public static native void nativeRelease(long adm);
}
