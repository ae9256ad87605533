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


def knxnetip(service_type, body):
    """A KNXnet/IP datagram: header of protocol version 1.0, then the body."""
    length = 6 + len(body)
    return bytes([0x06, 0x10, service_type >> 8, service_type & 0xFF, length >> 8, length & 0xFF]) + body


def recorded_frames():
    """The lines of tests/fixtures/describe/frames.hex as (name, bytes, datagram): a cEMI message of a
    "tunnel" or "config" line is the bytes, carried in a tunnelling or device-configuration request
    (channel 1, sequence 0) as its datagram; a whole datagram is both."""
    carriers = {"tunnel": 0x0420, "config": 0x0310}
    frames = []
    for line in (FIXTURES / "describe" / "frames.hex").read_text().splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        carrier = carriers.get(words[1])
        data = bytes.fromhex("".join(words[2:] if carrier else words[1:]))
        frames.append((words[0], data, knxnetip(carrier, b"\x04\x01\x00\x00" + data) if carrier else data))
    return frames


# The protocol ids of tests/fixtures/describe/protocol-frames.hex by the names frames are recorded under.
PROTOCOL_NAMES = [None, "knx", "KNXnet/IP", "usb", "stack_rpc", "kivo.tcp", "kivo", "ft12", "Yt KIVOnet/IP",
                  "kivo.host_security"]


def protocol_frames():
    """(name, protocol id, bytes) of each line of tests/fixtures/describe/protocol-frames.hex."""
    frames = []
    for line in (FIXTURES / "describe" / "protocol-frames.hex").read_text().splitlines():
        words = line.split()
        if words and not words[0].startswith("#"):
            frames.append((words[0], int(words[1]), bytes.fromhex("".join(words[2:]))))
    return frames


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


# Seeds committed by hand beside the written ones, by fuzzer: a name prefix that this script leaves
# alone (the factory's "apdu-*" seeds hold one APDU of every frame class of the APDU test samples).
KEPT_BY_HAND = {"fuzz_knx_lpdu_factory": "apdu-"}


def write(area, fuzzer, seeds):
    folder = ROOT / "fuzz" / area / "corpus" / fuzzer
    kept = KEPT_BY_HAND.get(fuzzer)
    if kept is None:
        shutil.rmtree(folder, ignore_errors=True)
    elif folder.is_dir():
        for old in folder.iterdir():
            if not old.name.startswith(kept):
                old.unlink()
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def describe_frames_seeds(datagrams):
    """One whole datagram per KNXnet/IP service type (the recorded ones, then knxd's), every recorded
    cEMI message alone but the APDU samples (the factory fuzzer has those), and the frames of the
    other protocols that it describes (object server, host security, RPC, FT1.2)."""
    seeds = {}
    service_types = set()
    for name, data, datagram in recorded_frames() + [(n, d, d) for n, d in datagrams.items()]:
        if datagram[2:4] not in service_types:
            service_types.add(datagram[2:4])
            seeds[name] = datagram
        if data is not datagram and not name.startswith("apdu_"):
            seeds[name + ".cemi"] = data
    seeds.update({name: data for name, protocol, data in protocol_frames() if PROTOCOL_NAMES[protocol] != "usb"})
    return seeds


# The describe-protocols fuzzer's first byte: an index into its protocol names (the nine, then one
# that lets detection decide), or 128 plus a protocol id.
DESCRIBED_NAMES = ["knx", "KNXnet/IP", "usb", "stack_rpc", "kivo", "kivo.tcp", "ft12", "Yt KIVOnet/IP",
                   "kivo.host_security"]
DETECTED = 9


def describe_protocols_seeds(datagrams):
    """Each frame of the other protocols under its name, its protocol id or detection in turn; a few
    KNXnet/IP datagrams and cEMI messages; and the object-server answers from their service code
    on, which the item decoding reads (service code, start item, number of items, data)."""
    seeds = {}
    turn = {}
    for name, protocol, data in protocol_frames():
        selectors = [DESCRIBED_NAMES.index(PROTOCOL_NAMES[protocol]), 128 + protocol, DETECTED]
        index = turn.get(protocol, 0)
        turn[protocol] = index + 1
        seeds[name] = bytes([selectors[index % 3]]) + data
        if PROTOCOL_NAMES[protocol] == "kivo" and data[1] >= 0x80:
            seeds["items_" + name] = data[1:]
    recorded = {name: (data, datagram) for name, data, datagram in recorded_frames()}
    for name in ("search_request", "routing_indication", "mpropread_con"):
        seeds["ip_" + name] = bytes([1]) + recorded[name][1]
    seeds["ip_search_response"] = bytes([DETECTED]) + datagrams["search_response"]
    for name in ("ldata_ind_group_response", "busmon_data_standard", "tdata_connected_ind"):
        seeds["cemi_" + name] = bytes([0]) + recorded[name][0]
    return seeds


def routing_receive_seeds():
    """Datagrams on the routing group, after the fuzzer's first byte (bit 0: link layer, else raw;
    bit 1: only telegrams to our address or a group)."""
    recorded = {name: (data, datagram) for name, data, datagram in recorded_frames()}
    indication = lambda name: knxnetip(0x0530, recorded[name][0])
    return {
        "raw_group_write": b"\x00" + recorded["routing_indication"][1],
        "link_group_write": b"\x03" + recorded["routing_indication"][1],
        "link_individual_read": b"\x03" + indication("ldata_ind_individual_read"),
        "link_additional_info": b"\x01" + indication("ldata_ind_timestamps"),
        "link_extended_frame": b"\x01" + indication("ldata_con_extended"),
        "link_property_response": b"\x01" + knxnetip(0x0530, cemi("property_value_response")),
        "system_broadcast": b"\x01" + knxnetip(0x0533, cemi("individual_address_response")),
        "busy_100ms": b"\x01" + knxnetip(0x0532, bytes.fromhex("0600 0064 0000")),
        "lost_messages": b"\x01" + knxnetip(0x0531, bytes.fromhex("0400 0005")),
        "secure_wrapper": b"\x01" + knxnetip(0x0950, bytes.fromhex("0000 0000 0000 0000 0000 0000 0000") + indication("ldata_ind_group_response")),
        "search_request": b"\x00" + recorded["search_request"][1],
        "search_request_extended": b"\x00" + knxnetip(0x020B, recorded["search_request"][1][6:]),
        "short_datagram": b"\x01\x06\x10\x05",
    }


def search_response_seeds(datagrams):
    """knxd's answers to a search (two captures), an extended one, and one that carries the maker's
    manufacturer-data block and another maker's."""
    first = datagrams["search_response"]
    second = bytes.fromhex((FIXTURES / "frame" / "knxd-search-response.hex").read_text().split()[-1])
    with_blocks = knxnetip(0x0202, first[6:] + bytes.fromhex("0cfe7e5a0104080102040802" "08fe00c501040901"))
    return {
        "knxd_search_response": first,
        "knxd_search_response_second": second,
        "search_response_extended": knxnetip(0x020C, first[6:]),
        "manufacturer_blocks": with_blocks,
    }


def usb_report_transport_seeds():
    """Report streams of a KNX USB interface. With a first byte of 1 (a report's own id) the port
    converts from cEMI and reads whole reports; 0xCB asks for EMI1 with whole reads, so a first
    report of filler goes before the real ones."""
    confirmation = hid_report(cemi("ldata_confirmation"))
    response = hid_report(cemi("property_value_response"))
    bus_status = hid_report(bytes([0x03, 0x01]), protocol=0x0F, emi=0x04)
    feature_response = hid_report(bytes([0x01, 0x00, 0x01, 0x00, 0x00]), protocol=0x0F, emi=0x02)
    long_body = cemi("property_value_response") * 4
    transfer = bytes([0x00, 0x08, 0x00, len(long_body), 0x01, 0x03, 0x00, 0x00]) + long_body
    second_part = transfer[61:]
    two_reports = bytes([0x01, 0x15, 61]) + transfer[:61] + bytes([0x01, 0x26, len(second_part)]) + second_part
    two_reports += bytes(128 - len(two_reports))
    emi1 = bytes([0xCB]) + bytes(63)
    emi1_indication = hid_report(bytes.fromhex(EMI["emi1_ldata_indication"].replace(" ", "")), emi=0x01)
    emi1_confirmation = hid_report(bytes.fromhex("4e bc 0000 0a01 e1 0081".replace(" ", "")), emi=0x01)
    return {
        "confirmation_then_response": confirmation + response,
        "bus_status_info": bus_status,
        "feature_response": feature_response,
        "two_reports": two_reports,
        "emi1_confirmation_then_indication": emi1 + emi1_confirmation + emi1_indication,
    }


def hidraw_listing_seeds():
    """A HID device's uevent, the USB device's manufacturer and product, split by zero bytes, as the
    kernel shows a KNX USB interface and a few it does not list."""
    uevent = ("DRIVER=hid-generic\nHID_ID={}\nHID_NAME=Brannholt KNX-USB Interface\n"
              "HID_PHYS=usb-0000:00:14.0-1/input0\nHID_UNIQ={}\nMODALIAS=hid:b0003g0001v0000135Ep00000024\n")
    listed = lambda hid_id, uniq, manufacturer, product: (
        uevent.format(hid_id, uniq).encode() + b"\0" + manufacturer + b"\0" + product)
    return {
        "usb_interface": listed("0003:0000135E:00000024", "00FA12345678", b"Brannholt\n", b"KNX-USB Interface\n"),
        "no_serial_number": listed("0003:0000135E:00000024", "", b"Brannholt\n", b"KNX-USB Interface\n"),
        "no_strings": listed("0003:0000135E:00000024", "00FA12345678", b"", b""),
        "latin1_strings": listed("0003:0000135E:00000024", "1", b"M\xfcller\n", b"Schnittstelle \xb5\n"),
        "bluetooth_bus": listed("0005:0000135E:00000024", "00FA12345678", b"Brannholt\n", b"KNX-USB Interface\n"),
        "short_hid_id": listed("0003:135E:24", "00FA12345678", b"Brannholt\n", b"KNX-USB Interface\n"),
    }


def module_answers_seeds():
    """What a module answers to the production-interface and security commands, after the fuzzer's
    three bytes (command, return code, item number low byte after the return code as high byte)."""
    fdsk = bytes.fromhex("00112233445566778899aabbccddeeff")
    return {
        "item_read_manufacturer_id": bytes([0x02, 0x00, 0x02]) + bytes([0x00, 0x02, 0x00, 0xFA]),
        "item_read_fdsk": bytes([0x02, 0x00, 0x01]) + bytes([0x00, 0x01]) + fdsk,
        "item_read_wrong_echo": bytes([0x02, 0x00, 0x02]) + bytes([0x00, 0x03, 0x00, 0xFA]),
        "authorize_answer": bytes([0x02, 0x00, 0x00, 0x02]),
        "authorize_end_answer": bytes([0x03, 0x00, 0x00, 0x03]),
        "fdsk_lock_state": bytes([0x01, 0x00, 0x00, 0x01, 0x01]),
        "fdsk_write_answer": bytes([0x02, 0x00, 0x00, 0x02]),
        "fdsk_write_refused": bytes([0x02, 0xF1, 0x00]),
        "production_version": bytes([0x00, 0x00, 0x00, 0x08, 0x00]),
    }


def hex_text_seeds():
    """Typed and pasted hex: byte count (two bytes, 10 bits), separator length, separator, text."""
    def typed(count, separator, text):
        return bytes([count & 0xFF, count >> 8, len(separator)]) + separator + text
    return {
        "spaced": typed(4, b" ", b"01 02 0A FF"),
        "plain_key": typed(16, b"", b"00112233445566778899AABBCCDDEEFF"),
        "colons": typed(6, b":", b"de:ad:be:ef:00:01"),
        "comma_space": typed(3, b", ", b"01, 02, 03"),
        "authorize_key": typed(4, b" ", b"FF FF FF FF"),
        "odd_digit": typed(2, b" ", b"0 12"),
        "not_hex": typed(2, b" ", b"0G 12"),
        "too_many": typed(1, b" ", b"01 02 03"),
    }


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

    write("describe", "fuzz_describe_frames", describe_frames_seeds(datagrams))
    write("describe", "fuzz_describe_protocols", describe_protocols_seeds(datagrams))
    write("routing", "fuzz_routing_receive", routing_receive_seeds())
    write("routing", "fuzz_search_response", search_response_seeds(datagrams))
    write("usb", "fuzz_usb_report_transport", usb_report_transport_seeds())
    write("usb", "fuzz_usb_hidraw_listing", hidraw_listing_seeds())
    write("app", "fuzz_module_answers", module_answers_seeds())
    write("qcl", "fuzz_hex_text", hex_text_seeds())

    expressions = {
        "int": b"message_code == 41",
        "chain": b"destination == 2305 and control_field_2.destination_address_type == 1",
        "or_like": b"source like 1.1.% or frame_format not_like l_ack",
        "lists": b"apdu.apci in [0, 2] and port.id not_in [4, 5]",
        "compare": b"control_field_2.hop_count >= 6 and tpdu.control_data < 3",
        "text": b"service != L-Data.ind",
    }
    write("busmonitor", "fuzz_filter_expression", expressions)
    # The first byte picks the editor kind (custom, message code, source, destination, hop count,
    # TPDU, APCI, object-server service, start item, number of items, interface).
    editor_texts = {
        "message_code": (1, b"message_code in [41, 17]"),
        "source": (2, b"source in [4353, 4354]"),
        "destination": (3, b"destination in [2305] and control_field_2.destination_address_type == 1"),
        "hop_count": (4, b"control_field_2.hop_count not_in [7]"),
        "tpdu": (5, b"tpdu.data_control_flag == 1 and tpdu.numbered == 1"),
        "apci": (6, b"apdu.apci in [0, 2]"),
        "interface": (10, b"port.id in [4, 5]"),
    }
    editors = {name: bytes([kind]) + text for name, (kind, text) in editor_texts.items()}
    editors.update({"custom_" + name: b"\x00" + text for name, text in expressions.items()})
    write("busmonitor", "fuzz_filter_editors", editors)
    # A first byte other than 0 patches the fuzzer's own valid list at (2-byte offset, byte) pairs.
    telegram_lists = {
        "valid": b"\x01",
        "patched_header": b"\x01\x00\x12\x02\x00\x1c\x00",
        "patched_pages": b"\x01\x10\x20\xff\x20\x40\x00",
        "raw_header": b"\x00SQLite format 3\x00",
    }
    write("busmonitor", "fuzz_telegram_list", telegram_lists)
    write("busmonitor", "fuzz_telegram_list_store", telegram_lists)


if __name__ == "__main__":
    main()
