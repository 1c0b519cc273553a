/*
 * Carries helper messages over a Unix stream socket as frames whose first four bytes give the
 * payload length (read as little-endian), with open descriptors passed alongside as SCM_RIGHTS.
 * sendMessage writes one whole frame; FrameReader::readFrom adds one receive's bytes and
 * descriptors to its buffer and queue, next cuts whole frames off the front, and receiveMessage
 * alternates the two until a message arrives or the stream ends.
 */
#include "platform/HelperSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace velmora::helper {

namespace {

// Waits up to five seconds for room to send; an interrupted poll starts the five seconds over.
bool waitWritable(int socket) {
  pollfd p{socket, POLLOUT, 0};
  for (;;) {
    const int r = ::poll(&p, 1, 5000);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

int sendMessage(int socket, const Message& message, const std::vector<int>& descriptors) {
  // Refused before anything is written; the control buffer holds at most kMaxDescriptors.
  if (descriptors.size() > kMaxDescriptors) return E2BIG;
  const std::string frame = encodeFrame(message);
  std::size_t sent = 0;
  bool descriptorsSent = descriptors.empty();
  while (sent < frame.size()) {
    iovec iov{const_cast<char*>(frame.data() + sent), frame.size() - sent};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
    // The descriptors ride on the first piece of the frame only, so after a partial send the rest
    // goes as plain bytes and each descriptor arrives once.
    if (!descriptorsSent) {
      msg.msg_control = control;
      msg.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
      std::memcpy(CMSG_DATA(c), descriptors.data(), sizeof(int) * descriptors.size());
    }
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would end the process.
    const ssize_t n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!waitWritable(socket)) return ETIMEDOUT;
        continue;
      }
      return errno;
    }
    descriptorsSent = true;
    sent += static_cast<std::size_t>(n);
  }
  return 0;
}

FrameReader::Status FrameReader::readFrom(int socket) {
  char data[16384];
  iovec iov{data, sizeof data};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    // MSG_CMSG_CLOEXEC marks received descriptors close-on-exec as they arrive, so none is
    // inherited across an exec.
    n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    error_ = errno;
    return error_ == EAGAIN || error_ == EWOULDBLOCK ? Status::WouldBlock : Status::Error;
  }
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // With 4-byte ints, a cmsg_len of CMSG_LEN(0) + 12 holds three descriptors.
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      descriptors_.emplace_back(fd);
    }
  }
  // MSG_CTRUNC means the kernel dropped descriptors that did not fit, so their pairing with
  // messages is lost.
  if ((msg.msg_flags & MSG_CTRUNC) != 0 || descriptors_.size() > kMaxDescriptors) {
    reason_ = "too many descriptors";
    return Status::Malformed;
  }
  // A zero-byte receive is the peer's orderly close.
  if (n == 0) return Status::End;
  buffer_.append(data, static_cast<std::size_t>(n));
  // Only the frame at the front is checked, once its prefix is whole: bytes 05 00 00 00 give
  // length 5, four zero bytes are refused.
  if (buffer_.size() >= 4) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[i])) << (8 * i);
    if (length > kMaxPayloadBytes || length == 0) {
      reason_ = "bad frame length";
      return Status::Malformed;
    }
  }
  return Status::Progress;
}

std::optional<ReceivedMessage> FrameReader::next() {
  // The frame is removed whether or not it decodes, so one bad payload does not stall the stream.
  if (buffer_.size() < 4) return std::nullopt;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer_[i])) << (8 * i);
  if (buffer_.size() < 4 + static_cast<std::size_t>(length)) return std::nullopt;
  std::string error;
  std::optional<Message> message = decodePayload(std::string_view(buffer_).substr(4, length), &error);
  buffer_.erase(0, 4 + static_cast<std::size_t>(length));
  if (!message) {
    reason_ = error;
    // An undecodable payload is handed up as a refusal-worthy empty run request.
    return ReceivedMessage{Message{MessageType::Refused, error, {}, 0}, {}};
  }
  ReceivedMessage received{std::move(*message), {}};
  // Pairing is by arrival order: a message with two file arguments takes the two oldest queued
  // descriptors, fewer if fewer are queued.
  for (std::size_t i = fileArgumentCount(received.message); i > 0 && !descriptors_.empty(); --i) {
    received.descriptors.push_back(std::move(descriptors_.front()));
    descriptors_.pop_front();
  }
  return received;
}

std::optional<ReceivedMessage> receiveMessage(int socket, FrameReader& reader) {
  for (;;) {
    if (auto m = reader.next()) return m;
    const FrameReader::Status s = reader.readFrom(socket);
    if (s == FrameReader::Status::WouldBlock) {
      pollfd p{socket, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    // End, Error and Malformed all give nothing; error_ or reason_ keeps why.
    if (s != FrameReader::Status::Progress) return std::nullopt;
  }
}

}  // namespace velmora::helper
