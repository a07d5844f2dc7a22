/*
 * Lets a test play the remote end of a socket. The factory lists each peer it creates and gives
 * the client a handle sharing it: pushes on the peer call the client's handlers, and sends and
 * close requests on the handle are recorded in the peer. Once the handle is destroyed, pushes no
 * longer reach the handlers.
 */
#include "client/platform/fake/scripted_socket.h"

namespace lumenfall::platform {

void ScriptedSocketPeer::pushOpen() {
  if (!attached_) return;
  state_ = SocketState::Open;
  auto handler = handlers_.onOpen;
  if (handler) handler();
}

void ScriptedSocketPeer::pushMessage(const std::string& text) {
  if (!attached_) return;
  auto handler = handlers_.onMessage;
  if (handler) handler(text);
}

void ScriptedSocketPeer::pushClose(int code, const std::string& reason, bool wasClean) {
  // The state changes even after the client dropped its handle; only the handler call depends on
  // attachment.
  state_ = SocketState::Closed;
  if (!attached_) return;
  auto handler = handlers_.onClose;
  if (handler) handler(code, reason, wasClean);
}

void ScriptedSocketPeer::pushError() {
  if (!attached_) return;
  auto handler = handlers_.onError;
  if (handler) handler();
}

bool ScriptedSocket::send(std::string_view text) {
  if (peer_->state_ != SocketState::Open || peer_->failSends) return false;
  peer_->sent_.emplace_back(text);
  return true;
}

void ScriptedSocket::close(int code, std::string_view reason) {
  peer_->closeRequests_.emplace_back(code, std::string(reason));
  // The request is recorded in every state, but a closing or closed socket keeps its state. Closed
  // is reached only through pushClose.
  if (peer_->state_ == SocketState::Connecting || peer_->state_ == SocketState::Open) {
    peer_->state_ = SocketState::Closing;
  }
}

std::unique_ptr<WebSocket> ScriptedSocketFactory::open(const std::string& url, WebSocketHandlers handlers) {
  if (failOpens) return nullptr;
  auto peer = std::make_shared<ScriptedSocketPeer>(url, std::move(handlers));
  created.push_back(peer);
  return std::make_unique<ScriptedSocket>(peer);
}

}  // namespace lumenfall::platform
