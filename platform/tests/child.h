#pragma once
// A child test program with pipes on its standard input and output, read line by line with
// a time limit. The child is killed and reaped when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace platform_test {

class Child {
 public:
  // Starts the program with the arguments; `pump` runs while a line is awaited (the GUI
  // thread serving the child's messages).
  explicit Child(const std::vector<std::string>& args, std::function<void()> pump = {})
      : pump_(std::move(pump)) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~Child() {
    Kill();
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }

  // The next line of output without its line end; "" after the time limit or at the end.
  std::string ReadLine(int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || stdout_ < 0) return {};
      pollfd p{stdout_, POLLIN, 0};
      const int slice = pump_ ? 5 : static_cast<int>(left.count());
      if (pump_) pump_();
      if (poll(&p, 1, slice) > 0) {
        char buf[512];
        const ssize_t n = read(stdout_, buf, sizeof buf);
        if (n <= 0) return {};
        buffer_.append(buf, static_cast<size_t>(n));
      }
    }
  }
  // Everything the child writes until it closes its output (at most timeoutMs).
  std::string ReadAll(int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (stdout_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[512];
      const ssize_t n = read(stdout_, buf, sizeof buf);
      if (n <= 0) break;
      buffer_.append(buf, static_cast<size_t>(n));
    }
    return std::exchange(buffer_, std::string());
  }
  void WriteLine(const std::string& line) {
    const std::string l = line + "\n";
    [[maybe_unused]] ssize_t n = write(stdin_, l.data(), l.size());
  }
  // Closes the child's input (its signal to finish).
  void CloseInput() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  // Waits for the end (at most timeoutMs, pumping); the exit code, -signal, or -1000 on
  // time-out.
  int Wait(int timeoutMs = 5000) {
    if (pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      int st = 0;
      const pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : -999;
        return status_;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1000;
      if (pump_) pump_();
      usleep(2000);
    }
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait(5000);
    }
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int status_ = -1;
  std::string buffer_;
  std::function<void()> pump_;
};

}  // namespace platform_test
