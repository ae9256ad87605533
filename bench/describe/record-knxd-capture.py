#!/usr/bin/env python3
"""Records a tunnelling session with knxd as a capture for the describe benchmark
(TALVO_DESCRIBE_CAPTURE): what a bus monitor on a KNXnet/IP tunnel receives and sends. Two tunnels:
the first writes group values of 1 bit, 1, 2 and 4 bytes to changing group addresses, reads some
of them and reads a property of the second tunnel's address, which answers it; each acknowledges
what knxd sends it. Every datagram either tunnel sends or receives goes into the capture, in the
order it went, until the count is reached; text2pcap (with tshark) writes the file as UDP on port
3671. Inside the test namespace, with knxd serving 10.201.0.1:3671:

    unshare --net bash scripts/in-test-namespace.sh bash -c \\
      'knxd -e 0.0.1 -E 0.0.2:8 -n talvo-test -D -T -R -S -b dummy: & sleep 2;
       python3 bench/describe/record-knxd-capture.py /tmp/knxd-capture.pcap 116522; kill $!'

    record-knxd-capture.py OUTPUT FRAMES [SERVER [PORT]]
"""
import select
import socket
import struct
import subprocess
import sys
import tempfile

CONNECT_REQUEST, CONNECT_RESPONSE = 0x0205, 0x0206
DISCONNECT_REQUEST = 0x0209
TUNNELLING_REQUEST, TUNNELLING_ACK = 0x0420, 0x0421
L_DATA_REQ, L_DATA_CON, L_DATA_IND = 0x11, 0x2E, 0x29
PROPERTY_READ = bytes([0x03, 0xD5, 0x00, 0x0B, 0x10, 0x01])  # object 0, serial number
PROPERTY_RESPONSE = bytes([0x03, 0xD6, 0x00, 0x0B, 0x10, 0x01, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78])


def header(service, length):
    return struct.pack(">BBHH", 0x06, 0x10, service, length)


def service_of(frame):
    return struct.unpack(">H", frame[2:4])[0] if len(frame) >= 6 else 0


class Tunnel:
    """A connected tunnel (link layer) that records every datagram it sends or receives once it is
    connected; the connect and the disconnect are not recorded."""

    def __init__(self, server, port, recorded):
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
        self.recorded = recorded
        self.sock.setblocking(False)
        self.acknowledged = True

    def close(self):
        self.sock.send(header(DISCONNECT_REQUEST, 16) + bytes([self.channel, 0]) + self.hpai)

    def transmit(self, frame):
        self.recorded.append(frame)
        self.sock.send(frame)

    def request(self, cemi):
        self.acknowledged = False
        self.transmit(header(TUNNELLING_REQUEST, 10 + len(cemi)) + bytes([4, self.channel, self.sequence, 0]) + cemi)
        self.sequence = (self.sequence + 1) & 0xFF

    def receive(self):
        """The cEMI of a tunnelling request of the server (acknowledged), or None."""
        frame = self.sock.recv(512)
        self.recorded.append(frame)
        if service_of(frame) == TUNNELLING_ACK:
            self.acknowledged = True
        elif service_of(frame) == TUNNELLING_REQUEST:
            self.transmit(header(TUNNELLING_ACK, 10) + bytes([4, self.channel, frame[8], 0]))
            return frame[10:]
        return None


def ldata(target, tpdu, group):
    return bytes([L_DATA_REQ, 0, 0xBC, 0xE0 if group else 0x60, 0, 0, target >> 8, target & 0xFF,
                  len(tpdu) - 1]) + tpdu


def apdu_of(cemi):
    base = 2 + cemi[1]
    return cemi[0], cemi[base + 4] << 8 | cemi[base + 5], cemi[base + 7:]


def round_trip(writer, device, cemi, answered):
    """Sends the request and serves both tunnels until the writer has its confirmation and the
    device its indication (and, for a property read, the writer the device's answer)."""
    writer.request(cemi)
    confirmed = indicated = False
    answer = not answered
    tunnels = {writer.sock: writer, device.sock: device}
    while not (confirmed and indicated and answer and writer.acknowledged and device.acknowledged):
        ready, _, _ = select.select(list(tunnels), [], [], 2)
        if not ready:
            raise RuntimeError("knxd did not answer")
        for sock in ready:
            tunnel = tunnels[sock]
            cemi_in = tunnel.receive()
            if cemi_in is None:
                continue
            code, destination, tpdu = apdu_of(cemi_in)
            if tunnel is writer and code == L_DATA_CON:
                confirmed = True
            elif tunnel is writer and code == L_DATA_IND and tpdu[:2] == PROPERTY_RESPONSE[:2]:
                answer = True
            elif tunnel is device and code == L_DATA_IND:
                indicated = True
                if tpdu[:2] == PROPERTY_READ[:2] and destination == device.address:
                    source = cemi_in[2 + cemi_in[1] + 2] << 8 | cemi_in[2 + cemi_in[1] + 3]
                    device.request(ldata(source, PROPERTY_RESPONSE, False))


def telegram(round_number, device):
    """The request of a round and whether it is answered."""
    group = 0x0800 | (round_number % 8) << 8 | round_number % 256
    value = round_number & 0xFF
    kind = round_number % 8
    if kind == 7:
        return ldata(device.address, PROPERTY_READ, False), True
    if kind == 3:
        return ldata(group, bytes([0x00, 0x00]), True), False
    payloads = [bytes([0x00, 0x80 | value & 1]), bytes([0x00, 0x80, value]), bytes([0x00, 0x80, value, 0x0C]),
                bytes([0x00, 0x80, 0x41, 0x20, value, 0x00])]
    return ldata(group, payloads[kind % 4], True), False


def main():
    output, frames = sys.argv[1], int(sys.argv[2])
    server = sys.argv[3] if len(sys.argv) > 3 else "10.201.0.1"
    port = int(sys.argv[4]) if len(sys.argv) > 4 else 3671
    recorded = []
    writer = Tunnel(server, port, recorded)
    device = Tunnel(server, port, recorded)
    round_number = 0
    while len(recorded) < frames:
        cemi, answered = telegram(round_number, device)
        round_trip(writer, device, cemi, answered)
        round_number += 1
    writer.close()
    device.close()
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as dump:
        for frame in recorded[:frames]:
            dump.write("0000 " + " ".join("%02x" % byte for byte in frame) + "\n")
        dump.flush()
        subprocess.run(["text2pcap", "-q", "-u", "3671,3671", dump.name, output], check=True)
    print("%d frames in %d rounds written to %s" % (frames, round_number, output))


if __name__ == "__main__":
    main()
