#pragma once
// What the host passes to start a casting session.

// Null texts count as empty; the ip is mandatory.
struct OvraSessionParams {
  const char* receiver_ip;  // dotted IPv4
  int port;
  int cast_type;
  int receiver_ft;  // the receiver's feature bits
  const char* pin;
  const char* name;
  const char* mac;
  const char* extinfo;
};
