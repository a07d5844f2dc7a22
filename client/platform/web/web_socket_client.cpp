/*
 * Wraps an Emscripten WebSocket handle as the client's WebSocket. The factory creates the handle
 * and passes it to a WebSocketClient, which registers static callbacks with its own address as
 * their user data. Each callback casts that pointer back and runs the matching handler, so the
 * object must stay at one address until its destructor deletes the handle.
 */
#include "client/platform/web/web_socket_client.h"

#include <emscripten/websocket.h>

namespace lumenfall::platform::web {

namespace {

class WebSocketClient : public WebSocket {
 public:
  WebSocketClient(EMSCRIPTEN_WEBSOCKET_T handle, WebSocketHandlers handlers)
      : handle_(handle), handlers_(std::move(handlers)) {
    emscripten_websocket_set_onopen_callback(handle_, this, &WebSocketClient::opened);
    emscripten_websocket_set_onmessage_callback(handle_, this, &WebSocketClient::received);
    emscripten_websocket_set_onclose_callback(handle_, this, &WebSocketClient::closed);
    emscripten_websocket_set_onerror_callback(handle_, this, &WebSocketClient::failed);
  }

  // A socket still connecting or open is first closed with 1000, the normal closure code; one
  // already closing or closed is only deleted.
  ~WebSocketClient() override {
    if (state() == SocketState::Connecting || state() == SocketState::Open)
      emscripten_websocket_close(handle_, 1000, "");
    // Deleting detaches every callback, so no event reaches this destroyed object.
    emscripten_websocket_delete(handle_);
  }

  SocketState state() const override {
    // Three is the browser's readyState for a closed socket, and the default branch below maps it
    // and unknown values to Closed. A failed query also reads as Closed, so send then refuses.
    unsigned short readyState = 3;
    if (emscripten_websocket_get_ready_state(handle_, &readyState) != EMSCRIPTEN_RESULT_SUCCESS) {
      return SocketState::Closed;
    }
    switch (readyState) {
      case 0:
        return SocketState::Connecting;
      case 1:
        return SocketState::Open;
      case 2:
        return SocketState::Closing;
      default:
        return SocketState::Closed;
    }
  }

  bool send(std::string_view text) override {
    if (state() != SocketState::Open) return false;
    // The C call needs a terminating null, which a string_view does not promise, so the text is
    // copied first.
    const std::string frame(text);
    return emscripten_websocket_send_utf8_text(handle_, frame.c_str()) == EMSCRIPTEN_RESULT_SUCCESS;
  }

  void close(int code, std::string_view reason) override {
    const std::string why(reason);
    emscripten_websocket_close(handle_, static_cast<unsigned short>(code), why.c_str());
  }

 private:
  // Each handler is copied before it runs: the owner may destroy this socket from inside it.
  static EM_BOOL opened(int, const EmscriptenWebSocketOpenEvent*, void* self) {
    auto handler = static_cast<WebSocketClient*>(self)->handlers_.onOpen;
    if (handler) handler();
    return EM_TRUE;
  }

  static EM_BOOL received(int, const EmscriptenWebSocketMessageEvent* event, void* self) {
    // Binary frames are not part of the protocol and are dropped.
    if (!event->isText || event->numBytes == 0) return EM_TRUE;
    // For text, numBytes counts the terminating null: "hi" arrives as 3 bytes and gives 2
    // characters. The check for zero above keeps this subtraction from wrapping around.
    const std::string text(reinterpret_cast<const char*>(event->data), event->numBytes - 1);
    auto handler = static_cast<WebSocketClient*>(self)->handlers_.onMessage;
    if (handler) handler(text);
    return EM_TRUE;
  }

  static EM_BOOL closed(int, const EmscriptenWebSocketCloseEvent* event, void* self) {
    const std::string reason(event->reason);
    auto handler = static_cast<WebSocketClient*>(self)->handlers_.onClose;
    if (handler) handler(event->code, reason, event->wasClean);
    return EM_TRUE;
  }

  static EM_BOOL failed(int, const EmscriptenWebSocketErrorEvent*, void* self) {
    auto handler = static_cast<WebSocketClient*>(self)->handlers_.onError;
    if (handler) handler();
    return EM_TRUE;
  }

  EMSCRIPTEN_WEBSOCKET_T handle_;
  WebSocketHandlers handlers_;
};

}  // namespace

std::unique_ptr<WebSocket> WebSocketClientFactory::open(const std::string& url, WebSocketHandlers handlers) {
  if (!emscripten_websocket_is_supported()) return nullptr;
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.protocols = nullptr;
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T handle = emscripten_websocket_new(&attributes);
  // Creation reports failure as zero or a negative number, so only a positive value is a handle
  // worth wrapping.
  if (handle <= 0) return nullptr;
  return std::make_unique<WebSocketClient>(handle, std::move(handlers));
}

}  // namespace lumenfall::platform::web
