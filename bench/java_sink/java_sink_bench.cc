// Time to hand a 640x360 I420 frame to a Java VideoSink through the sink
// wrapper (a Java VideoFrame lending the planes, onFrame, release) against
// the bare JNI call an application would otherwise write: the same three
// planes as direct buffers to a static Java method. Both run in one VM on
// the same thread, in alternating rounds; the last line is ours / reference
// of the time per frame (the median over pairs of neighbouring rounds):
// lower is better, the target at most 1.5.

#include <jni.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "media/base/test_pattern_capturer.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFramesPerRound = 1000;
constexpr int kRounds = 41;

void Check(JNIEnv* env, const char* what) {
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    fprintf(stderr, "java_sink: %s failed\n", what);
    exit(1);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  JavaVMOption options[2];
  options[0].optionString = const_cast<char*>("-Djava.class.path=" ZELK_JAVA_CLASS_PATH);
  options[1].optionString = const_cast<char*>("-Djava.library.path=" ZELK_LIBRARY_DIR);
  JavaVMInitArgs args;
  args.version = JNI_VERSION_1_8;
  args.nOptions = 2;
  args.options = options;
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* jvm = nullptr;
  JNIEnv* env = nullptr;
  if (JNI_CreateJavaVM(&jvm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
    fprintf(stderr, "java_sink: no Java VM\n");
    return 1;
  }
  jclass bench = env->FindClass("zelkbench/JavaSinkBench");
  Check(env, "JavaSinkBench");
  jobject j_sink = env->CallStaticObjectMethod(
      bench, env->GetStaticMethodID(bench, "sink", "()Lcom/zemtor/VideoSink;"));
  Check(env, "sink()");
  jclass service = env->FindClass("org/zelk/webrtc/sdk/ZELKCoreService");
  Check(env, "ZELKCoreService");
  jlong address = env->CallStaticLongMethod(
      service,
      env->GetStaticMethodID(service, "nativeCreateVideoSink", "(Lcom/zemtor/VideoSink;)J"),
      j_sink);
  Check(env, "nativeCreateVideoSink");
  auto* sink = reinterpret_cast<rtc::VideoSinkInterface<webrtc::VideoFrame>*>(address);
  jmethodID on_planes = env->GetStaticMethodID(
      bench, "onPlanes",
      "(Ljava/nio/ByteBuffer;ILjava/nio/ByteBuffer;ILjava/nio/ByteBuffer;III)V");
  Check(env, "onPlanes");

  std::vector<webrtc::VideoFrame> frames;
  for (int i = 0; i < 8; ++i) {
    frames.emplace_back(cricket::TestPatternCapturer::MakeFrame(kWidth, kHeight, i),
                        webrtc::kVideoRotation_0, i * 33333);
  }
  auto ours = [&] {
    for (int i = 0; i < kFramesPerRound; ++i) sink->OnFrame(frames[i % frames.size()]);
  };
  auto reference = [&] {
    for (int i = 0; i < kFramesPerRound; ++i) {
      rtc::scoped_refptr<webrtc::I420BufferInterface> b =
          frames[i % frames.size()].video_frame_buffer()->ToI420();
      const int chroma_rows = (b->height() + 1) / 2;
      jobject y = env->NewDirectByteBuffer(const_cast<uint8_t*>(b->DataY()),
                                           static_cast<jlong>(b->StrideY()) * b->height());
      jobject u = env->NewDirectByteBuffer(const_cast<uint8_t*>(b->DataU()),
                                           static_cast<jlong>(b->StrideU()) * chroma_rows);
      jobject v = env->NewDirectByteBuffer(const_cast<uint8_t*>(b->DataV()),
                                           static_cast<jlong>(b->StrideV()) * chroma_rows);
      env->CallStaticVoidMethod(bench, on_planes, y, b->StrideY(), u, b->StrideU(), v,
                                b->StrideV(), b->width(), b->height());
      Check(env, "onPlanes");
      env->DeleteLocalRef(y);
      env->DeleteLocalRef(u);
      env->DeleteLocalRef(v);
    }
  };
  // Warm both paths up (class loading, the JIT) before timing.
  ours();
  reference();
  std::vector<double> ours_ns, reference_ns;
  for (int round = 0; round < kRounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      auto start = std::chrono::steady_clock::now();
      if (which == 0) {
        ours();
      } else {
        reference();
      }
      double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                      .count() /
                  kFramesPerRound;
      (which == 0 ? ours_ns : reference_ns).push_back(ns);
    }
  }
  // Neighbouring rounds share the machine's load: the ratio is taken per
  // pair of rounds, then its median.
  std::vector<double> ratios;
  for (size_t i = 0; i < ours_ns.size(); ++i) ratios.push_back(ours_ns[i] / reference_ns[i]);
  const double o = Median(ours_ns), r = Median(reference_ns);
  printf("java_sink_frame ours (sink wrapper, VideoFrame, release): %.0f ns per %dx%d frame\n", o,
         kWidth, kHeight);
  printf("java_sink_frame reference (bare JNI call, three direct buffers): %.0f ns per frame\n", r);
  printf("lower is better; target ours/reference at most 1.5\n");
  printf("java_sink_frame: ours/reference = %.2f\n", Median(ratios));
  return 0;
}
