#pragma once
// Answers message boxes by script and records them, for as long as it lives.
#include "platform/MessageService.h"

#include <deque>
#include <vector>

namespace tide::test {

class MessageRecorder {
public:
  MessageRecorder() {
    previous_ = MessageService::setResponder([this](const MessageRequest& r) {
      shown.push_back(r);
      if (answers.empty()) return r.defaultButton;
      int a = answers.front();
      answers.pop_front();
      return a;
    });
  }
  ~MessageRecorder() { MessageService::setResponder(previous_); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<MessageRequest> shown;  // every box, in order
  std::deque<int> answers;            // button indexes to answer with; default button when empty

private:
  MessageService::Responder previous_;
};

}  // namespace tide::test
