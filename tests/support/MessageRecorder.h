#pragma once
// Answers message boxes by script and records them, for as long as it lives.
#include "platform/MessageService.h"

#include <deque>
#include <vector>

namespace tide::test {

class MessageRecorder {
public:
  MessageRecorder() = default;

  std::vector<MessageRequest> shown;  // every box, in order
  std::deque<int> answers;            // button indexes to answer with; default button when empty

private:
  // Last, so it goes first: no box reaches the lists once they are gone.
  MessageService::ScopedResponder mResponder{[this](const MessageRequest& r) {
    shown.push_back(r);
    if (answers.empty()) return r.defaultButton;
    int a = answers.front();
    answers.pop_front();
    return a;
  }};
};

}  // namespace tide::test
