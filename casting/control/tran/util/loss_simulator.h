#pragma once
// Test aid for the UDP control path: drops the first datagram and then one in every density.

namespace ovra {

class LossSimulator {
 public:
  explicit LossSimulator(int density) : density_(density) {}

  // One decision per datagram sent: true to drop it.
  bool drop() {
    if (density_ < counter_) {
      counter_ = 2;
      return true;
    }
    return counter_++ == 1;
  }

  int density() const { return density_; }

 private:
  int density_;
  int counter_ = 1;
};

}  // namespace ovra
