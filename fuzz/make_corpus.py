#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/, from the unit tests' own
cases. Each target's first bytes are its own knobs (read sizes, chunk sizes, modes): see its source."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u32(n):
    return struct.pack(">I", n)


def m1(token, openid, version=1):
    return bytes([version]) + bytes(range(16)) + u32(len(token)) + token + u32(len(openid)) + openid


def txt(*entries):
    return b"".join(bytes([len(e)]) + e for e in entries)


def scene(elements):
    return b'{"scene_name":"test","scene_id":7,"scene_encoder_config":[' + elements + b"]}"


CONNECT_IPV4 = bytes([5, 1, 0, 1, 1, 2, 3, 4, 0, 80])
CONNECT_NAME = bytes([5, 1, 0, 3, 11]) + b"example.com" + bytes([1, 187])
CONNECT_IPV6 = bytes([5, 1, 0, 4]) + bytes(15) + bytes([1, 0, 80])

CONTROL = [
    b'{"msg":"login_rsp","seq":0,"tokon":"t","error":0,"version":1,"ft":1}',
    b'{"msg":"setup_rsp","seq":1,"tokon":"t","error":0,"ip":"i","vport":1,"aport":2,"mport":3,"session":4,'
    b'"v_media":{"framerate":30,"max_framerate":60,"codec":3,"bitrate":4000,"resolution":{"width":1920}}}',
    b'{"msg":"hangup","seq":1,"tokon":"t","session":4}',
    b'{"msg":"hangup_rsp","seq":1,"tokon":"t","session":4,"error":0}',
    b'{"msg":"heart_beat","seq":1,"tokon":"t","session":4}',
    b'{"msg":"update","seq":1,"tokon":"t","session":4,"ctrl":1,"value":2}',
    b'{"msg":"notify","seq":1,"tokon":"t","session":4,"status":1}',
    b'{"msg":"update_media","seq":1,"tokon":"t","session":4,"v_media":{}}',
    b'{"msg":"update_media_rsp","seq":1,"tokon":"t","session":4,"error_code":0,"v_media":{"codec":2}}',
    b'{"msg":"media_status","seq":1,"tokon":"t"}',
    b'{"msg":"common_rsp","seq":1,"tokon":"t","error":0}',
]


def probe(kind, name, mask=None):
    datagram = bytearray(380 if mask is None else 384)
    datagram[4:8] = u32(kind)
    datagram[12:24] = b"ABCDEF012345"
    datagram[76:76 + len(name)] = name
    datagram[372:374] = struct.pack(">H", 8186)
    datagram[374:380] = struct.pack(">HHH", 2, 1, 0)
    if mask is not None:
        datagram[380:384] = u32(mask)
    return bytes(datagram)


SEEDS = {
    "gateway_handshake": {
        "connect_ipv4": b"\x1f" + m1(b"alpha", b"user") + CONNECT_IPV4,
        "connect_name_short_reads": b"\x00" + m1(b"alpha", b"user") + CONNECT_NAME,
        "connect_ipv6": b"\x07" + m1(b"", b"") + CONNECT_IPV6,
        "bad_version": b"\x1f" + m1(b"alpha", b"user", version=2),
        "huge_token_length": b"\x1f" + bytes([1]) + bytes(16) + u32(0xFFFFFFFF),
    },
    "client_handshake": {
        "accepted": b"\x1f" + bytes([5, 0, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0]),
        "refused_with_reason": b"\x03" + bytes([5, 0, 1, 0xFF]) + u32(6) + b"denied",
        "unknown_auth_reply": b"\x1f" + bytes([5, 0, 1, 7]),
        "reply_with_name": b"\x1f" + bytes([5, 0, 2, 0, 5, 5, 0, 3, 4]) + b"host" + bytes([0, 80]),
    },
    "socks5_reply": {
        "local_proxy_reply": bytes([0, 5, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0]),
        "bound_name": bytes([0, 5, 0, 5, 0, 0, 3, 0, 0x12, 0x34]),
        "user_accepted": bytes([0x80, 5, 2, 1, 0, 5, 0, 0, 1, 0, 0, 0, 0, 0, 0]),
        "user_rejected": bytes([0x80, 5, 2, 1, 1]),
        "refused": bytes([0, 5, 0, 5, 5, 0]),
    },
    # mode, read size, damage offset, cut length, body
    # mode, buffer size, damage offset, cut length, four wire read sizes (see the target), body
    "aead_reader": {
        "sealed_whole": bytes([1, 255, 0, 0, 0, 0, 0, 0, 0, 0]) + b"hello, world",
        "sealed_damaged": bytes([3, 7, 0, 20, 0, 0, 0x10, 0x20, 0x00, 0x30]) + b"hello, world",
        "sealed_cut": bytes([5, 255, 0, 0, 0, 30, 0, 0, 0, 0]) + b"hello, world" * 3,
        "sealed_chunks": bytes([7, 16, 1, 0, 0x40, 0, 0x00, 0xe0, 0x30, 0xf0]) + bytes(range(256)) * 40,
        "sealed_chunks_whole_reads": bytes([5, 0xe0, 0, 0, 0xff, 0xff, 0xf0, 0xf0, 0xf0, 0xf0]) + bytes(range(256)) * 40,
        "raw": bytes([0, 255, 0, 0, 0, 0, 0, 0, 0, 0]) + bytes(40),
    },
    "salt_filter_settings": {
        "defaults": b"1e6\n0.000001\n10",
        "small": b"100\n0.01\n2",
        "off": b"0\nx\nx",
        "not_a_number": b"abc\n\n",
        "rate_too_high": b"10\n0.6\n1",
    },
    "control_form": {
        "status": b"action=status",
        "reload": b"action=reload&token=T&openid=O",
        "escapes": b"a=%41%zz&b=x+y&c;d=1&&e&action=exit&action=status",
    },
    # chunk size selector, then NUL-ended texts
    "control_stream": {
        "every_message": b"\x00" + b"\0".join(CONTROL) + b"\0",
        "one_byte_chunks": b"\x00" + CONTROL[0] + b"\0" + CONTROL[4] + b"\0",
        "overlong_then_message": b"\xff" + b"x" * 3000 + b"\0" + CONTROL[2] + b"\0",
        "not_json": b"\x01{not json\0[1]\0{\"seq\":1}\0",
    },
    "probe_response": {
        "response": probe(2, b"TV"),
        "response_with_mask": probe(2, b"Living room", 0xFFFF),
        "short": probe(2, b"TV")[:100],
    },
    "reverse_datagram": {
        "mouse": b'{"msg":"reverse","type":0,"x":10.9,"y":-20.7,"seq":1,"dx":3.5,"dy":4,"view_width":1280,"view_height":720}',
        "wheel": b'{"msg":"reverse","type":2,"x":1,"y":2,"seq":1,"view_width":1,"view_height":1}',
        "heartbeat": b'{"msg":"reverse_heartbeat","seq":9,"deviceid":"pc-1"}',
        "start_cast": b'{"msg":"reverse_startcast","seq":5,"receiver_ip":"10.0.0.9","receiver_ip2":"",'
                      b'"receiver_name":"TV","receiver_port":8186,"receiver_pincode":"1234"}\0trailing',
    },
    "encode_scene": {
        "one_config": scene(b'{"bitrate":800,"framerate":30}'),
        "full_config": scene(b'{"codec":2,"width":1280,"height":720,"min_width":640,"min_height":360,'
                             b'"framerate":25,"bitrate":900,"qmin":20,"qmax":40,"gop":50}'),
        "nulls": scene(b'{"width":null,"gop":null,"bitrate":800,"framerate":30}'),
        "default_like": scene(b'{"codec":1,"width":1918,"height":1078,"framerate":15,"bitrate":1500},'
                              b'{"codec":1,"width":3940,"height":2160,"min_width":2562,"min_height":1442,'
                              b'"framerate":15,"bitrate":4000,"qmin":10,"qmax":51}'),
    },
    "txt_features": {
        "all_values": txt(b"device_id=ABCDEF012345", b"ft=17", b"max_resolution=2160", b"max_framerate=30"),
        "odd_values": txt(b"device_id=ABCDEF012345", b"ft=12abc", b"max_resolution=", b"max_framerate=-5"),
        "out_of_range": txt(b"device_id=ABCDEF012345", b"ft=2147483648", b"max_resolution=99999999999999999999"),
        "short_id": txt(b"device_id=ABC"),
    },
}

for target, seeds in SEEDS.items():
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
