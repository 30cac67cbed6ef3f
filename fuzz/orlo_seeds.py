#!/usr/bin/env python3
"""Writes the seeds of fuzz_orlorequest: one request per method in the target's input format
(a method byte, then messages as two-byte little-endian length and bytes), each message
encoded from its text form with protoc. Run from the project folder:
    python3 fuzz/orlo_seeds.py
"""
import os
import subprocess

METHODS = ["UploadFile", "SelectProgram", "ReadRParameters", "WriteRParameters", "SendMessage",
           "CheckFileExists", "DownloadFile", "GetMachineConfiguration", "GetCalibrationResult",
           "GetSkipPosition", "SendRequestFile", "Subscribe", "ListJournals", "FetchJournal", "Ping"]

# name: (method, [(message type, text form) or raw bytes, ...])
SEEDS = {
    "upload_program": ("UploadFile", [("UploadFileChunk", 'header { file_type: FILE_TYPE_PROGRAM file_name: "GAUGE.MPF" size: 8 }'),
                                      ("UploadFileChunk", 'data: "G0 X0\\nM30"')]),
    "upload_escaping_name": ("UploadFile", [("UploadFileChunk", 'header { file_type: FILE_TYPE_REPORT file_name: "../../x.pdf" }'),
                                            ("UploadFileChunk", 'data: "%PDF"')]),
    "upload_no_header": ("UploadFile", [("UploadFileChunk", 'data: "data first"')]),
    "select": ("SelectProgram", [("SelectProgramRequest", 'program: "GAUGE.MPF"')]),
    "read_r": ("ReadRParameters", [("ReadRParametersRequest", "index: 0 count: 5")]),
    "read_r_negative": ("ReadRParameters", [("ReadRParametersRequest", "index: -1 count: 2147483647")]),
    "write_r": ("WriteRParameters", [("WriteRParametersRequest", "index: 3 values: 1.5 values: -2.25")]),
    "message": ("SendMessage", [("SendMessageRequest", 'id: 7 type: 1 style: 4 text: "Probe again?" input_name: "Depth"')]),
    "exists": ("CheckFileExists", [("CheckFileExistsRequest", 'path: "//NC/WKS.DIR/TARVEX.WPD/GAUGE.MPF"')]),
    "download": ("DownloadFile", [("DownloadFileRequest", 'path: "/etc/hostname"')]),
    "machine_config": ("GetMachineConfiguration", []),
    "calibration": ("GetCalibrationResult", [("GetDocumentRequest", "")]),
    "skip": ("GetSkipPosition", [("GetSkipPositionRequest", "")]),
    "request_file": ("SendRequestFile", [("RequestFileChunk", 'header { file_name: "probe1.req" size: 16 }'),
                                         ("RequestFileChunk", 'data: "4 1 0 5 RES.TXT\\n"')]),
    "request_file_write": ("SendRequestFile", [("RequestFileChunk", 'header { file_name: "w.req" }'),
                                               ("RequestFileChunk", 'data: "3 1 0 5 1.5\\n"')]),
    "subscribe": ("Subscribe", [("SubscribeRequest", "resume: true resume_after_seq: 3 stream_id: 99")]),
    "journals": ("ListJournals", [("ListJournalsRequest", "")]),
    "fetch_journal": ("FetchJournal", [("FetchJournalRequest", 'name: "Tarvex20260101_000000.cna" mark_received: true')]),
    "ping": ("Ping", [("PingRequest", "")]),
    "not_protobuf": ("SelectProgram", [b"\xff\xff\xff\xff"]),
    # Invalid UTF-8 in a text field: once answered UNIMPLEMENTED instead of INVALID_ARGUMENT.
    "select_invalid_utf8": ("SelectProgram", [("SelectProgramRequest", 'program: "\\377\\376.MPF"')]),
    # A byte-order mark before a read-variable request: the library and the plug-in once read
    # different result names.
    "request_file_bom": ("SendRequestFile", [("RequestFileChunk", 'header { file_name: "bom.req" }'),
                                             ("RequestFileChunk", 'data: "\\357\\273\\2774 1 0 5 BOM.TXT\\n"')]),
    # A result name ending in U+00A0.
    "request_file_nbsp": ("SendRequestFile", [("RequestFileChunk", 'header { file_name: "nbsp.req" }'),
                                              ("RequestFileChunk", 'data: "4 1 0 5 R.TXT\\302\\240\\n"')]),
}


def encode(message):
    if isinstance(message, bytes):
        return message
    kind, text = message
    return subprocess.run(["protoc", "--proto_path=orlo", "--encode=orlo.v1." + kind, "orlo/orlo.proto"],
                          input=text.encode(), stdout=subprocess.PIPE, check=True).stdout


def write(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, (method, messages) in seeds.items():
        data = bytes([METHODS.index(method)])
        for message in messages:
            body = encode(message)
            data += len(body).to_bytes(2, "little") + body
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


write("fuzz/seeds/fuzz_orlorequest", SEEDS)
