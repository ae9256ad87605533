#!/usr/bin/env python3
"""A second raw KNXnet/IP tunnel client, written apart from the benchmark's own anchor, that checks
the anchor: it runs the same property read through the same server to the same module and prints
the time of each read in microseconds, one per line.

One UDP socket, blocking receive, no threads: CONNECT_REQUEST, then per read the request as
TUNNELLING_REQUEST (waiting for its TUNNELLING_ACK), every TUNNELLING_REQUEST of the server
acknowledged at once, until the module's answer (connection-oriented: its T_ACK and its numbered
answer, which is acknowledged with a T_ACK of our own), then DISCONNECT_REQUEST.

    raw_tunnel_client.py SERVER PORT MODULE_ADDRESS CONNECTED READS
"""
import socket
import struct
import sys
import time

CONNECT_REQUEST, CONNECT_RESPONSE = 0x0205, 0x0206
DISCONNECT_REQUEST = 0x0209
TUNNELLING_REQUEST, TUNNELLING_ACK = 0x0420, 0x0421
L_DATA_REQ, L_DATA_IND = 0x11, 0x29
# A_PropertyValue_Read of object 0, property 1, one element from index 1.
PROPERTY_READ = bytes([0x03, 0xD5, 0x00, 0x01, 0x10, 0x01])
PROPERTY_RESPONSE_APCI = 0x3D6
T_CONNECT, T_DISCONNECT = 0x80, 0x81


def header(service, length):
    return struct.pack(">BBHH", 0x06, 0x10, service, length)


class Tunnel:
    def __init__(self, server, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((server, 0))
        self.sock.connect((server, port))
        self.sock.settimeout(5)
        host, own_port = self.sock.getsockname()
        self.hpai = bytes([8, 1]) + socket.inet_aton(host) + struct.pack(">H", own_port)
        self.sock.send(header(CONNECT_REQUEST, 26) + self.hpai + self.hpai + bytes([4, 4, 2, 0]))
        while True:
            frame = self.sock.recv(512)
            if service_of(frame) == CONNECT_RESPONSE and frame[7] == 0:
                self.channel = frame[6]
                self.address = frame[-2] << 8 | frame[-1]  # the tunnel's, last in the response
                break
        self.sequence = 0
        self.kept = []

    def close(self):
        self.sock.send(header(DISCONNECT_REQUEST, 16) + bytes([self.channel, 0]) + self.hpai)

    def send(self, cemi):
        """Sends the cEMI and returns once the server acknowledged it."""
        self.sock.send(header(TUNNELLING_REQUEST, 10 + len(cemi)) + bytes([4, self.channel, self.sequence, 0]) + cemi)
        while True:
            frame = self.sock.recv(512)
            if service_of(frame) == TUNNELLING_ACK and frame[8] == self.sequence:
                break
            if service_of(frame) == TUNNELLING_REQUEST:
                self.kept.append(self.take(frame))
        self.sequence = (self.sequence + 1) & 0xFF

    def take(self, frame):
        """Acknowledges the server's request and returns its cEMI."""
        self.sock.send(header(TUNNELLING_ACK, 10) + bytes([4, self.channel, frame[8], 0]))
        return frame[10:]

    def receive_from(self, source):
        """The TPDU of the next L_Data.ind from the source."""
        while True:
            if self.kept:
                cemi = self.kept.pop(0)
            else:
                frame = self.sock.recv(512)
                if service_of(frame) != TUNNELLING_REQUEST:
                    continue
                cemi = self.take(frame)
            base = 2 + cemi[1]  # behind the additional information
            if cemi[0] == L_DATA_IND and len(cemi) > base + 7 and cemi[base + 2] << 8 | cemi[base + 3] == source:
                return cemi[base + 7:]


def service_of(frame):
    return struct.unpack(">H", frame[2:4])[0] if len(frame) >= 6 else 0


def request(target, tpdu):
    return bytes([L_DATA_REQ, 0, 0xB0, 0x60, 0, 0, target >> 8, target & 0xFF, len(tpdu) - 1]) + tpdu


def apci_of(tpdu):
    return ((tpdu[0] & 0x03) << 8 | tpdu[1]) if len(tpdu) >= 2 else 0xFFFF


def read(tunnel, target, connected, sequence):
    if not connected:
        tunnel.send(request(target, PROPERTY_READ))
        while apci_of(tunnel.receive_from(target)) != PROPERTY_RESPONSE_APCI:
            pass
        return
    numbered = bytes([PROPERTY_READ[0] | 0x40 | sequence << 2]) + PROPERTY_READ[1:]
    tunnel.send(request(target, numbered))
    acknowledged = answered = False
    while not (acknowledged and answered):
        tpdu = tunnel.receive_from(target)
        if tpdu[0] & 0xC3 == 0xC2:
            acknowledged = True
        elif tpdu[0] & 0xC0 == 0x40:
            tunnel.send(request(target, bytes([0xC2 | (tpdu[0] & 0x3C)])))
            answered = True


def main():
    server, port, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    connected, reads = sys.argv[4] == "1", int(sys.argv[5])
    tunnel = Tunnel(server, port)
    if connected:
        tunnel.send(request(target, bytes([T_CONNECT])))
    times = []
    for i in range(reads):
        start = time.perf_counter_ns()
        read(tunnel, target, connected, i & 0x0F)
        times.append((time.perf_counter_ns() - start) / 1000.0)
    if connected:
        tunnel.send(request(target, bytes([T_DISCONNECT])))
    tunnel.close()
    print("\n".join("%.1f" % t for t in times))


if __name__ == "__main__":
    main()
