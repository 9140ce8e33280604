package org.zelk.webrtc.sdk;

import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotEquals;
import static org.junit.Assert.assertTrue;

import com.zemtor.VideoSource;
import org.junit.After;
import org.junit.Test;

/** Initialisation, the threads owner, string conversion and video sources. */
public class MendsTest {
  final RecordingEngine engine = new RecordingEngine(true);

  @After
  public void tearDown() {
    RecordingEngine.uninstall();
  }

  @Test
  public void initializeWithoutAnEngineStillReportsAThreadsOwner() {
    RecordingEngine.uninstall();
    ZELKCoreMediaOption option = new ZELKCoreMediaOption();
    assertFalse(ZELKCoreService.nativeInitialize(Beans.globalConfig(), option));
    assertNotEquals(0L, option.getCoreThreadsOwnerPointer());
    ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(option.getCoreThreadsOwnerPointer());
  }

  @Test
  public void initializePassesTheConfigAndTheOwnersThreads() {
    engine.install();
    ZELKCoreMediaOption option = new ZELKCoreMediaOption();
    option.videoEncoderFactory = new com.zemtor.BuiltinVideoEncoderFactory();
    option.videoDecoderFactory = new com.zemtor.BuiltinVideoDecoderFactory();
    assertTrue(ZELKCoreService.nativeInitialize(Beans.globalConfig(), option));
    assertArrayEquals(new String[] {"Initialize({\"hw\",\"gl\",true,false,true,\"dev\",4,\"1.0\",\"ua\"}, "
        + "{adm=null,aenc=null,adec=null,venc=set,vdec=set,threads=3})"}, engine.takeCalls());
    long owner = option.getCoreThreadsOwnerPointer();
    // The engine runs on the owner's threads: freeing them now is refused.
    ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(owner);
    long source = ZELKCoreMediaOption.nativeCreateVideoSource(false, owner);
    assertNotEquals("the owner must still be alive", 0L, source);
    VideoSource.nativeReleaseSource(source);
    ZELKCoreService.nativeUnInitialize();
    ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(owner);
  }

  @Test
  public void audioPiecesFromTheStandIns() throws Exception {
    engine.install();
    ZELKCoreMediaOption option = new ZELKCoreMediaOption();
    option.audioDeviceModulePointer = com.zemtor.audio.VirtualAudioDeviceModule.nativeCreateTone(48000, 1, 440, 8000, null);
    option.audioEncoderFactoryPointer = com.zemtor.BuiltinAudioCodecs.nativeCreateEncoderFactory();
    option.audioDecoderFactoryPointer = com.zemtor.BuiltinAudioCodecs.nativeCreateDecoderFactory();
    assertTrue(ZELKCoreService.nativeInitialize(Beans.globalConfig(), option));
    String[] calls = NativesTableTest.normalise(engine.takeCalls());
    assertEquals(1, calls.length);
    assertTrue(calls[0], calls[0].endsWith("{adm=PTR,aenc=PTR,adec=PTR,venc=null,vdec=null,threads=3})"));
    ZELKCoreService.nativeUnInitialize();
    ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(option.getCoreThreadsOwnerPointer());
    java.io.File out = java.io.File.createTempFile("adm", ".wav");
    long silence = com.zemtor.audio.VirtualAudioDeviceModule.nativeCreateSilence(16000, 2, out.getPath());
    assertNotEquals(0L, silence);
    assertEquals(0L, com.zemtor.audio.VirtualAudioDeviceModule.nativeCreateWav("/nonexistent.wav", false, null));
    com.zemtor.audio.VirtualAudioDeviceModule.nativeRelease(silence);
    com.zemtor.audio.VirtualAudioDeviceModule.nativeRelease(option.audioDeviceModulePointer);
    com.zemtor.BuiltinAudioCodecs.nativeReleaseEncoderFactory(option.audioEncoderFactoryPointer);
    com.zemtor.BuiltinAudioCodecs.nativeReleaseDecoderFactory(option.audioDecoderFactoryPointer);
    out.delete();
  }

  @Test
  public void videoSourceFedFromJavaReachesASink() {
    RecordingEngine.uninstall();
    ZELKCoreMediaOption option = new ZELKCoreMediaOption();
    ZELKCoreService.nativeInitialize(Beans.globalConfig(), option);
    long owner = option.getCoreThreadsOwnerPointer();
    long source = ZELKCoreMediaOption.nativeCreateVideoSource(false, owner);
    assertNotEquals(0L, source);
    byte[] picture = new byte[4 * 2 + 2 * 2 * 1];
    assertTrue(VideoSource.nativePushI420(source, picture, 4, 2, 0, 1000));
    // Too short for a 4x4 picture.
    assertFalse(VideoSource.nativePushI420(source, picture, 4, 4, 0, 2000));
    VideoSource.nativeReleaseSource(source);
    ZELKCoreMediaOption.nativeFreeCoreThreadsOwner(owner);
  }

  @Test
  public void stringsReachTheEngineAsModifiedUtf8() {
    engine.install();
    ZELKCoreService.nativeCallExperimentalAPI(null);
    ZELKCoreService.nativeSendDataByDC("a\u0000b");
    ZELKCoreService.nativeSendDataByDC("\ud83d\ude00");
    assertArrayEquals(new String[] {"CallExperimentalAPI(\"\")", "SendDataByDC(\"a\\xC0\\x80b\", 4)",
        "SendDataByDC(\"\\xED\\xA0\\xBD\\xED\\xB8\\x80\", 6)"}, engine.takeCalls());
  }
}
