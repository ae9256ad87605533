#!/usr/bin/env python3
"""Writes the seed corpora of the fuzzers (fuzz/<area>/corpus/<fuzzer>/) from the knxd captures in
tests/fixtures and a few hand-built telegrams of the kinds the parsers meet. Run it again after a
capture changes; the seeds are committed so that the bounded test runs start deep."""
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURES = ROOT / "tests" / "fixtures"


def knxd_datagrams():
    found = {}
    for line in (FIXTURES / "knxnetip" / "knxd.hex").read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        name, hexbytes = line.split()
        found[name] = bytes.fromhex(hexbytes)
    for path in sorted((FIXTURES / "frame").glob("*.hex")):
        found[path.stem] = bytes.fromhex(path.read_text().split()[-1])
    return found


# cEMI telegrams (message code first): answers of the services, transport control, local device
# management confirmations.
CEMI = {
    "property_value_response": "2900bc60 1105 0001 0b 03d6 000b 1001 00fa12345678",
    "memory_response": "2900bc60 1105 0001 05 0242 0060 aabb",
    "descriptor_response": "2900bc60 1105 0001 03 0340 07b0",
    "authorize_response": "2900bc60 1105 0001 02 03d2 00",
    "individual_address_response": "2900bce0 1105 0000 01 0140",
    "t_connect_request": "1100b060 0000 1105 00 80",
    "t_ack_indication": "2900b060 1105 0001 00 c2",
    "t_disconnect_indication": "2900b060 1105 0001 00 81",
    "ldata_confirmation": "2e00bce0 0000 0a01 01 0081",
    "mpropread_confirmation": "fb 0000 01 38 0001 00",
    "length_byte_disagrees": "2900bc60 1105 0001 00 03d6 000b 1001 00fa12345678",
}

# EMI1/EMI2 telegrams: message code, control, source, destination, NPCI, TPCI/APCI.
EMI = {
    "emi2_ldata_indication": "29 bc 1105 0001 63 0340 07b0",
    "emi2_tconnect_confirmation": "86 00 1105 0001 00 80",
    "emi1_ldata_indication": "49 bc 1105 0001 65 03d6 000b 1001",
}


# L_Busmon.ind: status and relative time stamp as additional information around a raw TP1 frame.
BUSMONITOR = {
    "busmon_ack": "2b 07 0301 00 04021234 cc",
    "busmon_nack_busy": "2b 07 0301 00 04021234 00",
    "busmon_group_write": "2b 07 0301 00 04021234 bc 1105 0a03 e1 00 81 ff",
}


def intake_seeds(datagrams):
    """The bus monitor intake takes a first byte that is even for a cEMI message, odd for a
    KNXnet/IP frame, then the bytes."""
    seeds = {"knx_" + name: b"\x00" + cemi(name) for name in CEMI}
    seeds.update({"knx_" + name: b"\x00" + bytes.fromhex(h.replace(" ", "")) for name, h in BUSMONITOR.items()})
    seeds.update({"ip_" + name: b"\x01" + data for name, data in datagrams.items()})
    return seeds


def cemi(name):
    return bytes.fromhex(CEMI[name].replace(" ", ""))


def hid_report(body, protocol=0x01, emi=0x03):
    transfer = bytes([0x00, 0x08, 0x00, len(body), protocol, emi, 0x00, 0x00]) + body
    report = bytes([0x01, 0x13, len(transfer)]) + transfer
    return report + bytes(64 - len(report))


def write(area, fuzzer, seeds):
    folder = ROOT / "fuzz" / area / "corpus" / fuzzer
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def main():
    datagrams = knxd_datagrams()
    write("frame", "fuzz_knxnetip_frame", datagrams)
    write("knxnetip", "fuzz_knxnetip_formatters", datagrams)
    # The connector fuzzer reads a length byte before each datagram.
    framed = {name: bytes([len(data)]) + data for name, data in datagrams.items()}
    framed["session"] = b"".join(bytes([len(d)]) + d for d in datagrams.values())
    write("knxnetip_connector", "fuzz_knxnetip_connector", framed)

    telegrams = {name: cemi(name) for name in CEMI}
    telegrams.update({name: bytes.fromhex(h.replace(" ", "")) for name, h in EMI.items()})
    write("knx_telegrams", "fuzz_knx_telegrams", telegrams)
    write("frame_knx", "fuzz_knx_lpdu_factory", telegrams)
    write("ldm", "fuzz_emi_conversion", telegrams)

    write("busmonitor", "fuzz_busmon_intake", intake_seeds(datagrams))

    hid = {name: hid_report(cemi(name)) for name in ("property_value_response", "ldata_confirmation")}
    long_body = cemi("property_value_response") * 4
    transfer = bytes([0x00, 0x08, 0x00, len(long_body), 0x01, 0x03, 0x00, 0x00]) + long_body
    first = bytes([0x01, 0x15, 64 - 3]) + transfer[:61]
    second_part = transfer[61:]
    second = bytes([0x01, 0x26, len(second_part)]) + second_part
    hid["two_reports"] = first + second + bytes(64 - len(second))
    write("frame", "fuzz_hid_report_joiner", hid)

    write("knxqr", "fuzz_fdsk_code", {
        "code": b"ACB2DM-WD2TIM-DMVDSS-CXMZ2Y-JE5CWH-ANB374",
        "plain": b"ACB2DMWD2TIMDMVDSSCXMZ2YJE5CWHANB374",
        "qr_text": b"K:ACB2DMWD2TIMDMVDSSCXMZ2YJE5CWHANB374",
    })

    write("busmonitor", "fuzz_filter_expression", {
        "int": b"message_code == 41",
        "chain": b"destination == 2305 and control_field_2.destination_address_type == 1",
        "or_like": b"source like 1.1.% or frame_format not_like l_ack",
        "lists": b"apdu.apci in [0, 2] and port.id not_in [4, 5]",
        "compare": b"control_field_2.hop_count >= 6 and tpdu.control_data < 3",
        "text": b"service != L-Data.ind",
    })
    # A first byte other than 0 patches the fuzzer's own valid list at (2-byte offset, byte) pairs.
    write("busmonitor", "fuzz_telegram_list", {
        "valid": b"\x01",
        "patched_header": b"\x01\x00\x12\x02\x00\x1c\x00",
        "patched_pages": b"\x01\x10\x20\xff\x20\x40\x00",
        "raw_header": b"\x00SQLite format 3\x00",
    })


if __name__ == "__main__":
    main()
