// TCP socket channel of the port object (iosocket): a server that waits for
// one client or a client that connects to a host, over IPv4 stream sockets.
// The channel fills the port object's operation slots, sets its type word to
// 1 and keeps its state in the port's channel part. The texts it is given
// have been checked by posIoParseCommPortName and last only for the call.
//
// Server channels of one port number share one acceptor: an open waits until
// the acceptor hands it the next accepted client. The acceptor's listening
// socket is made once (by TCPCH_listen, or by the first open) and kept as
// long as the acceptor lives, so no other program can take the port
// meanwhile. With n channels n clients are served at once; a client that
// connects while every channel serves one waits in the listen backlog until
// a channel is free, and is never reset. When the listening socket goes,
// the clients still waiting in the backlog are closed in order (shut down
// for writing, what they sent read and dropped, then closed). A connection
// is closed the same way: what the peer sent and nobody read is read first,
// so closing it never resets it.
//
// A read or write that finds the connection gone opens the channel again (a
// server waits there for its next client) and steps the port's connection
// count (posIo::connection), so the layers above drop what they hold of the
// peer before.
//
// Every blocking call (waiting for a client, connecting, reading, writing) is
// woken by TCPCH_shutdown_all.
//
// Result codes are the port result codes of comms/port.h; host socket errors
// (errno) are mapped to them and the last one is kept in the channel.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct posIo;

namespace tcpch {
class Acceptor;  // the shared acceptor of one server port number
}

// The socket channel's part of a port object. A channel belongs to the one
// thread that uses its port; destroying it closes what is still open.
struct posIoSocketChannel {
  int last_error = 0;      // host error (errno) of the last failure
  uint32_t further_1 = 0;  // reported by control 512; nothing writes it
  uint32_t further_2 = 0;  // reported by control 514; nothing writes it
  // One time-out for reads and writes: {seconds 0; microseconds}.
  uint32_t timeout_seconds = 0;
  uint64_t timeout_microseconds = 200000;
  int server = 0;  // role: 1 server, 0 client
  // IPv4 socket address {family 2; port; address}, port and address in
  // network byte order. A server's address is the listen address.
  uint16_t family = 2;
  uint16_t port = 0;
  uint32_t address = 0;
  int connected_socket = -1;  // none: -1
  int open = 0;
  // Server: the acceptor of the port number, which owns the listening
  // socket.
  std::shared_ptr<tcpch::Acceptor> acceptor;

  posIoSocketChannel() = default;
  posIoSocketChannel(const posIoSocketChannel&) = delete;
  posIoSocketChannel& operator=(const posIoSocketChannel&) = delete;
  posIoSocketChannel(posIoSocketChannel&& other) noexcept;
  posIoSocketChannel& operator=(posIoSocketChannel&& other) noexcept;
  ~posIoSocketChannel();
};

// `name` is ":" followed by a port number or a TCP service name. Records the
// server role, the time-out 200 ms, the listen address and the port; makes no
// socket (the open does).
int posIoSocketCreateServer(posIo* port, const char* name);
// `port_text` is a port number or a TCP service name; `host` a dotted quad or
// a host name (empty: any address). A host that cannot be resolved prints
// "\nposIoSocketCreateClient() create error\n\n>".
int posIoSocketCreateClient(posIo* port, const char* port_text, const char* host);
// Closes the channel and releases what it holds; 0. Also called for a port
// that no channel filled.
int posIoSocketDestroy(posIo* port);

// Opens the listening socket of the server port `name` (":" followed by a
// port number or a TCP service name) on the listen address, and keeps it
// until TCPCH_close_listeners: the channels of that port take their clients
// from it. 1, or 0 with the reason in `reason` ("Address already in use").
int TCPCH_listen(const char* name, std::string* reason);
// Gives up the listening sockets TCPCH_listen keeps. Each closes once no
// channel of its port is left, the clients waiting in its backlog closed
// in order.
void TCPCH_close_listeners();

// The address that server channels listen on, a dotted quad; "127.0.0.1"
// until set. A channel takes it when it is created. 1, or 0 (and nothing
// changed) for a text that is not a dotted quad.
int TCPCH_set_listen_address(const char* dotted_quad);
// That address, in network byte order (the web server listens there too).
uint32_t TCPCH_listen_address();

// Shuts the channels down for the end of the program: every blocked open,
// read and write is woken and answers 8 "Operation aborted", and from now on
// an open, read or write answers 8 at once.
void TCPCH_shutdown_all();
// How many threads are inside a channel's wait now (for a client, a
// connection, data or room to send). Only tests call it, to know that a
// thread is really blocked before they wake it.
int TCPCH_waiting();
// Gives up the kept listening sockets, lets channels open again after
// TCPCH_shutdown_all and sets the listen address back to "127.0.0.1". Only
// tests call it.
void TCPCH_restart();
