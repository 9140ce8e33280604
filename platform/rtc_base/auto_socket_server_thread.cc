#include "rtc_base/auto_socket_server_thread.h"

namespace rtc {

AutoSocketServerThread::AutoSocketServerThread(SocketServer* ss) : Thread(ss) {
  old_current_ = Thread::Current();
  ThreadManager::Instance()->SetCurrentThread(nullptr);
  WrapCurrent();
}

AutoSocketServerThread::~AutoSocketServerThread() {
  Stop();
  UnwrapCurrent();
  ThreadManager::Instance()->SetCurrentThread(old_current_);
}

}  // namespace rtc
