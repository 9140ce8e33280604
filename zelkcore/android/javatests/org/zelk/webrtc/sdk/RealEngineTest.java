package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.zemtor.BuiltinAudioCodecs;
import com.zemtor.BuiltinVideoDecoderFactory;
import com.zemtor.BuiltinVideoEncoderFactory;
import com.zemtor.audio.VirtualAudioDeviceModule;
import org.junit.Test;

/** The process-wide engine through the natives: made, initialised, torn down. */
public class RealEngineTest {
  @Test
  public void engineLifecycleThroughTheNatives() throws Exception {
    long engine = ZELKCoreService.createInstance();
    assertNotEquals(0L, engine);
    assertEquals(engine, ZELKCoreService.nativeCreateZELKCoreInstance());
    JournalListener listener = new JournalListener();
    assertNotEquals(0L, ZELKCoreService.nativeSetCallback(listener));
    ZELKCoreMediaOption option = new ZELKCoreMediaOption();
    option.audioDeviceModulePointer = VirtualAudioDeviceModule.nativeCreateSilence(48000, 1, null);
    option.audioEncoderFactoryPointer = BuiltinAudioCodecs.nativeCreateEncoderFactory();
    option.audioDecoderFactoryPointer = BuiltinAudioCodecs.nativeCreateDecoderFactory();
    option.videoEncoderFactory = new BuiltinVideoEncoderFactory();
    option.videoDecoderFactory = new BuiltinVideoDecoderFactory();
    assertTrue(ZELKCoreService.nativeInitialize(Beans.globalConfig(), option));
    // Software volumes go through the engine to the device module.
    ZELKCoreService.nativeSetAudioCaptureVolume(80);
    assertEquals(80, ZELKCoreService.nativeGetAudioCaptureVolume());
    // No room yet: the engine's own refusal comes back.
    assertEquals(-2, ZELKCoreService.nativeSwitchRole(21));
    // The engine runs on the owner's threads: not freed while initialised.
    ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(option.getCoreThreadsOwnerPointer());
    ZELKCoreService.nativeUnInitialize();
    ZELKCoreService.destroyInstance();
    assertEquals(-1, ZELKCoreService.nativeGetAudioCaptureVolume());
    ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(option.getCoreThreadsOwnerPointer());
    VirtualAudioDeviceModule.nativeRelease(option.audioDeviceModulePointer);
    BuiltinAudioCodecs.nativeReleaseEncoderFactory(option.audioEncoderFactoryPointer);
    BuiltinAudioCodecs.nativeReleaseDecoderFactory(option.audioDecoderFactoryPointer);
  }
}
