#!/usr/bin/python3
"""Writes the protocol reference (docs/protocol.md) from the comments of orlo/orlo.proto.

usage: protocol-reference.py [--check] [--proto FILE] [--out FILE] [--protoc PROTOC]

  --check   write nothing; fail when OUT differs from what the protocol gives (stale)

Every call, message, field, enumeration value and the gRPC status codes the comments
name go into the reference, in the order of the protocol file. protoc reads the file
(with its comments kept in the descriptor), so the reference sees it as every gRPC stack
does. A field or enumeration value without a comment, or a status code named without a
line "- CODE: meaning" in the file's leading comment, fails the run in both modes: the
reference describes everything or is not written.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

from google.protobuf import descriptor_pb2

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Field numbers in descriptor.proto, which make up the paths of the source locations.
FILE_PACKAGE, FILE_MESSAGE, FILE_ENUM, FILE_SERVICE, FILE_SYNTAX = 2, 4, 5, 6, 12
MESSAGE_FIELD, MESSAGE_NESTED, MESSAGE_ENUM = 2, 3, 4
ENUM_VALUE = 2
SERVICE_METHOD = 2

# The codes a call can end with: OK when it was carried, the others when the server
# refused it or could not carry it.
STATUS_CODES = ("OK", "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND",
                "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION", "ABORTED",
                "OUT_OF_RANGE", "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS", "UNAUTHENTICATED")

SCALARS = {
    descriptor_pb2.FieldDescriptorProto.TYPE_DOUBLE: "double",
    descriptor_pb2.FieldDescriptorProto.TYPE_FLOAT: "float",
    descriptor_pb2.FieldDescriptorProto.TYPE_INT64: "int64",
    descriptor_pb2.FieldDescriptorProto.TYPE_UINT64: "uint64",
    descriptor_pb2.FieldDescriptorProto.TYPE_INT32: "int32",
    descriptor_pb2.FieldDescriptorProto.TYPE_UINT32: "uint32",
    descriptor_pb2.FieldDescriptorProto.TYPE_BOOL: "bool",
    descriptor_pb2.FieldDescriptorProto.TYPE_STRING: "string",
    descriptor_pb2.FieldDescriptorProto.TYPE_BYTES: "bytes",
    descriptor_pb2.FieldDescriptorProto.TYPE_SINT32: "sint32",
    descriptor_pb2.FieldDescriptorProto.TYPE_SINT64: "sint64",
    descriptor_pb2.FieldDescriptorProto.TYPE_FIXED32: "fixed32",
    descriptor_pb2.FieldDescriptorProto.TYPE_FIXED64: "fixed64",
    descriptor_pb2.FieldDescriptorProto.TYPE_SFIXED32: "sfixed32",
    descriptor_pb2.FieldDescriptorProto.TYPE_SFIXED64: "sfixed64",
}


def read_descriptor(proto, protoc):
    """The file's descriptor with its comments, as protoc parses it."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "orlo.pb")
        subprocess.run([protoc, "--proto_path=" + os.path.dirname(proto), "--include_source_info",
                        "--descriptor_set_out=" + out, proto], check=True)
        with open(out, "rb") as f:
            files = descriptor_pb2.FileDescriptorSet.FromString(f.read())
    return files.file[0]


class Comments:
    """The comments of the file by the path of what they belong to."""

    def __init__(self, descriptor):
        self._by_path = {}
        for location in descriptor.source_code_info.location:
            text = "\n".join(part for part in (location.leading_comments, location.trailing_comments) if part.strip())
            self._by_path[tuple(location.path)] = clean(text)

    def __call__(self, *path):
        return self._by_path.get(tuple(path), "")


def clean(text):
    """Comment lines without the blank that follows "//", as Markdown text."""
    lines = [line[1:] if line.startswith(" ") else line for line in text.rstrip("\n").split("\n")]
    return escape_markdown("\n".join(lines).strip("\n"))


def escape_markdown(text):
    """Outside code spans: backslashes, which Markdown takes for escapes ("\\" before a quote),
    and angle brackets, which it takes for HTML ("<token>")."""
    parts = re.split(r"(`[^`]*`)", text)
    return "".join(part if part.startswith("`") else
                   part.replace("\\", "\\\\").replace("<", "&lt;").replace(">", "&gt;") for part in parts)


def one_line(text):
    """A comment for a table cell."""
    return " ".join(text.split()).replace("|", "\\|")


def anchor(title):
    """The anchor GitHub and most Markdown viewers give a heading."""
    return re.sub(r"[^a-z0-9 _-]", "", title.lower()).replace(" ", "-")


class Reference:
    def __init__(self, descriptor, proto_name):
        self.d = descriptor
        self.comments = Comments(descriptor)
        self.proto_name = proto_name
        self.package = descriptor.package
        self.lines = []
        # Every named thing with the comments that describe it, for the status index.
        self.described = []
        # Fields, values and status codes that have no description.
        self.undocumented = []
        # "- CODE: meaning" lines of the file's leading comment.
        self.meanings = {}

    def out(self, *lines):
        self.lines.extend(lines)

    def link(self, type_name):
        name = type_name.lstrip(".")
        if name.startswith(self.package + "."):
            name = name[len(self.package) + 1:]
            return f"[`{name}`](#{anchor(name)})"
        return f"`{name}`"

    def field_type(self, field):
        base = SCALARS.get(field.type) or self.link(field.type_name)
        if field.label == descriptor_pb2.FieldDescriptorProto.LABEL_REPEATED:
            return "repeated " + base
        return base

    def build(self):
        header = self.comments(FILE_SYNTAX)
        self.out("# Orlo protocol reference", "",
                 f"Package `{self.package}`, generated from [`{self.proto_name}`](../{self.proto_name}) by "
                 "`scripts/protocol-reference.py`; do not edit it by hand. How a client puts it to use: "
                 "[the integration guide](integration-guide.md).", "")
        if header:
            self.out("## Conventions", "", header, "")
            self.described.append(("Conventions", header))
            self.meanings = status_meanings(header)
        self.services()
        self.out("## Messages", "")
        for index, message in enumerate(self.d.message_type):
            self.message(message, message.name, (FILE_MESSAGE, index))
        if self.d.enum_type:
            self.out("## Enumerations", "")
            for index, enum in enumerate(self.d.enum_type):
                self.enum(enum, enum.name, (FILE_ENUM, index))
        self.status_index()
        return "\n".join(self.lines).rstrip("\n") + "\n"

    def services(self):
        for s_index, service in enumerate(self.d.service):
            self.out(f"## Service {service.name}", "")
            comment = self.comments(FILE_SERVICE, s_index)
            if comment:
                self.out(comment, "")
            self.out("| call | request | answer |", "|---|---|---|")
            for method in service.method:
                request = ("stream " if method.client_streaming else "") + self.link(method.input_type)
                answer = ("stream " if method.server_streaming else "") + self.link(method.output_type)
                self.out(f"| [{method.name}](#{anchor(method.name)}) | {request} | {answer} |")
            self.out("")
            for m_index, method in enumerate(service.method):
                request = ("stream " if method.client_streaming else "") + method.input_type.split(".")[-1]
                answer = ("stream " if method.server_streaming else "") + method.output_type.split(".")[-1]
                self.section(method.name, (FILE_SERVICE, s_index, SERVICE_METHOD, m_index),
                             f"`rpc {method.name}({request}) returns ({answer})`")

    def section(self, name, path, signature=None):
        """A heading, the signature where there is one, and the comment."""
        self.out(f"### {name}", "")
        if signature:
            self.out(signature, "")
        comment = self.comments(*path)
        if comment:
            self.out(comment, "")
        self.described.append((f"[{name}](#{anchor(name)})", comment))

    def message(self, message, name, path):
        self.section(name, path)
        if message.field:
            self.out("| field | number | type | description |", "|---|---|---|---|")
            for f_index, field in enumerate(message.field):
                text = self.comments(*path, MESSAGE_FIELD, f_index)
                if not text:
                    self.undocumented.append(f"{name}.{field.name}")
                self.described.append((f"[{name}](#{anchor(name)}).`{field.name}`", text))
                where = f"`{field.name}`"
                if field.HasField("oneof_index") and not field.proto3_optional:
                    where += f" (one of `{message.oneof_decl[field.oneof_index].name}`)"
                self.out(f"| {where} | {field.number} | {self.field_type(field)} | {one_line(text)} |")
            self.out("")
        else:
            self.out("No fields.", "")
        for e_index, enum in enumerate(message.enum_type):
            self.enum(enum, f"{name}.{enum.name}", (*path, MESSAGE_ENUM, e_index))
        for n_index, nested in enumerate(message.nested_type):
            self.message(nested, f"{name}.{nested.name}", (*path, MESSAGE_NESTED, n_index))

    def enum(self, enum, name, path):
        self.section(name, path)
        self.out("| value | number | description |", "|---|---|---|")
        for v_index, value in enumerate(enum.value):
            text = self.comments(*path, ENUM_VALUE, v_index)
            if not text:
                self.undocumented.append(f"{name}.{value.name}")
            self.out(f"| `{value.name}` | {value.number} | {one_line(text)} |")
        self.out("")

    def status_index(self):
        self.out("## Status codes", "",
                 "The gRPC status codes a call can end with, what each means, and where the protocol "
                 "names it. A call that ends with another status than OK was refused or not carried by "
                 "the server itself; the CNC side's own answers come with OK (see Conventions).", "",
                 "| status | meaning | named in |", "|---|---|---|")
        for code in STATUS_CODES:
            # "OK" is also a button of the message box; an OK status is named nowhere else.
            places = [where for where, text in self.described
                      if code != "OK" and where != "Conventions" and re.search(rf"\b{code}\b", text)]
            meaning = self.meanings.get(code)
            if meaning:
                self.out(f"| `{code}` | {one_line(meaning)} | {', '.join(dict.fromkeys(places)) or 'Conventions'} |")
            elif code != "OK" and any(re.search(rf"\b{code}\b", text) for _, text in self.described):
                self.undocumented.append(f"status {code}")
        self.out("")


def status_meanings(header):
    """The "- CODE: meaning" items of the leading comment, by code."""
    meanings = {}
    for item in re.split(r"\n(?=- )", header):
        match = re.match(r"- ([A-Z_]+): (.*)", item, re.S)
        if match and match.group(1) in STATUS_CODES:
            meanings[match.group(1)] = match.group(2)
    return meanings


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="fail when OUT is stale; write nothing")
    parser.add_argument("--proto", default=os.path.join(SOURCE_DIR, "orlo", "orlo.proto"))
    parser.add_argument("--out", default=os.path.join(SOURCE_DIR, "docs", "protocol.md"))
    parser.add_argument("--protoc", default="protoc")
    args = parser.parse_args()

    proto_name = os.path.relpath(os.path.abspath(args.proto), SOURCE_DIR)
    reference = Reference(read_descriptor(os.path.abspath(args.proto), args.protoc), proto_name)
    text = reference.build()
    if reference.undocumented:
        print(f"protocol-reference: {args.proto} leaves undescribed: {', '.join(reference.undocumented)}",
              file=sys.stderr)
        return 1
    if args.check:
        try:
            with open(args.out, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            print(f"protocol-reference: {args.out} is stale: regenerate it with scripts/protocol-reference.py",
                  file=sys.stderr)
            return 1
        return 0
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"protocol-reference: {args.out} written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
