#!/usr/bin/python3
"""A metrology client of the Orlo protocol (orlo/orlo.proto) in Python.

One worked session against the CNC's Orlo server: read and write R parameters, upload
a part program and select it, subscribe to the CNC's events, hand over a request file
and wait for its fate, drop the connection, hand over a second request while away and
learn its fate on resuming by sequence number, and fetch the journals (measurement
results) that no client has received yet.

    PYTHONPATH=build/examples/python examples/python/orlo_example.py \\
        --server 127.0.0.1:8510 \\
        --token-file demo/oem/sinumerik/hmi/VorlaneORLO/appl/orlo/OrloNetServer.token \\
        --program GAUGE.MPF --journals-to received/

The stubs orlo_pb2 and orlo_pb2_grpc are generated from orlo/orlo.proto by the build
(python3 -m grpc_tools.protoc). The exit code is 0 only when every step succeeded.
"""

import argparse
import os
import queue
import sys
import threading
import time
import uuid

import grpc

import orlo_pb2 as pb
import orlo_pb2_grpc

# Deadline of one unary call, seconds. A request file's fate may take longer: the CNC
# processes request files in turn.
CALL_TIMEOUT_S = 10
FATE_TIMEOUT_S = 60
# Upload content in pieces of this size (the server takes at most 1 MiB per piece).
CHUNK_BYTES = 64 * 1024


class Failed(Exception):
    """A step whose answer was not what the session needs."""


def connect(server, token_file, ca_file=None):
    """The channel, and the metadata every call carries."""
    with open(token_file, encoding="utf-8") as f:
        token = f.read().strip()
    if ca_file:
        with open(ca_file, "rb") as f:
            channel = grpc.secure_channel(server, grpc.ssl_channel_credentials(root_certificates=f.read()))
    else:
        channel = grpc.insecure_channel(server)
    # One stable identifier per client process: events addressed to this client (request
    # states, result files) reach it on every subscription, also after a reconnect.
    metadata = (("authorization", "Bearer " + token), ("orlo-client-id", str(uuid.uuid4())))
    return orlo_pb2_grpc.OrloStub(channel), metadata


def check(answer, what):
    """The CNC side's answer: ok, or its own error text, passed on unchanged."""
    if not answer.ok:
        raise Failed(f"{what}: {answer.err_info}")


def read_r(stub, md, index, count):
    reply = stub.ReadRParameters(pb.ReadRParametersRequest(index=index, count=count), metadata=md,
                                 timeout=CALL_TIMEOUT_S)
    check(reply.answer, f"read R{index}..R{index + count - 1}")
    return list(reply.values)


def write_r(stub, md, index, values):
    answer = stub.WriteRParameters(pb.WriteRParametersRequest(index=index, values=values), metadata=md,
                                   timeout=CALL_TIMEOUT_S)
    check(answer, f"write R{index}..R{index + len(values) - 1}")


def chunks(header, content):
    """A client stream: the header first, then the content in pieces."""
    yield header
    for start in range(0, len(content), CHUNK_BYTES):
        yield type(header)(data=content[start:start + CHUNK_BYTES])


def upload_program(stub, md, path):
    with open(path, "rb") as f:
        content = f.read()
    name = os.path.basename(path)
    header = pb.UploadFileChunk(header=pb.UploadFileHeader(file_type=pb.FILE_TYPE_PROGRAM, file_name=name,
                                                           size=len(content)))
    check(stub.UploadFile(chunks(header, content), metadata=md, timeout=CALL_TIMEOUT_S), f"upload {name}")
    return name


def select_program(stub, md, program):
    answer = stub.SelectProgram(pb.SelectProgramRequest(program=program), metadata=md, timeout=CALL_TIMEOUT_S)
    check(answer, f"select {program}")


class Subscription:
    """The CNC's events, read on a thread of their own into a queue."""

    def __init__(self, stub, md, resume_after=None):
        request = pb.SubscribeRequest()
        if resume_after is not None:
            stream_id, seq = resume_after
            request = pb.SubscribeRequest(resume=True, resume_after_seq=seq, stream_id=stream_id)
        self.events = queue.Queue()
        self.last_seq = 0
        self._call = stub.Subscribe(request, metadata=md)
        threading.Thread(target=self._read, daemon=True).start()
        hello = self.next(CALL_TIMEOUT_S)
        if hello.WhichOneof("kind") != "hello":
            raise Failed("the subscription did not begin with hello")
        self.hello = hello.hello
        self.stream_id = hello.hello.stream_id
        # Nothing before this subscription is news, unless resuming brings it.
        self.last_seq = resume_after[1] if resume_after is not None else hello.hello.last_seq

    def _read(self):
        try:
            for event in self._call:
                self.events.put(event)
        except grpc.RpcError as error:
            if error.code() != grpc.StatusCode.CANCELLED:
                self.events.put(error)

    def next(self, timeout):
        try:
            event = self.events.get(timeout=timeout)
        except queue.Empty:
            raise Failed("no event in time") from None
        if isinstance(event, grpc.RpcError):
            raise event
        self.last_seq = max(self.last_seq, event.seq)
        return event

    def close(self):
        self._call.cancel()


def send_request_file(stub, md, name, first_line):
    """Hands over a request file; the reply only says it was accepted."""
    content = (first_line + "\r\n").encode("utf-8")
    header = pb.RequestFileChunk(header=pb.RequestFileHeader(file_name=name, size=len(content)))
    reply = stub.SendRequestFile(chunks(header, content), metadata=md, timeout=CALL_TIMEOUT_S)
    check(reply.answer, f"hand over {name}")
    return reply


def wait_for_fate(subscription, reply):
    """The request's state and, when it asked for one, its result file's content."""
    state, result = None, None

    def complete():
        waits_for_result = reply.result_file_name and state == pb.RequestState.STATE_SUCCEEDED
        return state is not None and not (waits_for_result and result is None)

    while not complete():
        event = subscription.next(FATE_TIMEOUT_S)
        kind = event.WhichOneof("kind")
        if kind == "gap":
            raise Failed(f"events {event.gap.first_missed_seq}..{event.gap.last_missed_seq} are lost")
        if kind == "request_state" and event.request_state.request_id == reply.request_id:
            state = event.request_state.state
        elif kind == "result_file" and event.result_file.request_id == reply.request_id:
            result = event.result_file.content.decode("utf-8")
    return pb.RequestState.State.Name(state), result


def fetch_journals(stub, md, folder):
    """Saves every journal no client has received yet; each then counts as received."""
    saved = []
    for journal in stub.ListJournals(pb.ListJournalsRequest(), metadata=md, timeout=CALL_TIMEOUT_S).journals:
        os.makedirs(folder, exist_ok=True)
        request = pb.FetchJournalRequest(name=journal.name, mark_received=True)
        stream = stub.FetchJournal(request, metadata=md, timeout=CALL_TIMEOUT_S)
        check(next(stream).header.answer, f"fetch {journal.name}")
        with open(os.path.join(folder, journal.name), "wb") as f:
            for chunk in stream:
                f.write(chunk.data)
        saved.append(journal.name)
    return saved


def session(stub, md, args):
    values = [1.5, 2.25, -0.75]
    write_r(stub, md, args.r_index, values)
    print(f"R{args.r_index}.. written and read back:", read_r(stub, md, args.r_index, len(values)))

    program = upload_program(stub, md, args.program)
    select_program(stub, md, program)
    print(f"program {program} uploaded and selected")

    # Subscribe before handing over a request, so that its fate cannot be missed. A read
    # request ("4 <machine> <keep> <TVX_VAR index> <result file>") answers with a file.
    events = Subscription(stub, md)
    reply = send_request_file(stub, md, "read.req", f"4 1 0 {args.tvx_var} PYREAD.RES")
    state, result = wait_for_fate(events, reply)
    print(f"request {reply.request_id} read.req: {state}, {reply.result_file_name} = {result}")

    # Away from the server for a while: the fate of a request handed over meanwhile is
    # kept for us, and resuming after the last number we saw brings it.
    seen = (events.stream_id, events.last_seq)
    events.close()
    reply = send_request_file(stub, md, "write.req", f"3 1 0 {args.tvx_var + 1} 2.5")
    time.sleep(args.away_s)
    events = Subscription(stub, md, resume_after=seen)
    state, _ = wait_for_fate(events, reply)
    print(f"resumed after event {seen[1]}, the server at {events.hello.last_seq}: "
          f"request {reply.request_id} write.req: {state}")
    events.close()

    for name in fetch_journals(stub, md, args.journals_to):
        print(f"journal {name} saved in {args.journals_to}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--server", default="127.0.0.1:8510", help="HOST:PORT of the Orlo server")
    parser.add_argument("--token-file", required=True, help="the server's access token (OrloNetServer.token)")
    parser.add_argument("--ca-file", help="root certificates (PEM): TLS on")
    parser.add_argument("--program", required=True, help="part program to upload and select")
    parser.add_argument("--r-index", type=int, default=10, help="first of three R parameters to write")
    parser.add_argument("--tvx-var", type=int, default=5, help="TVX_VAR element the read request reads")
    parser.add_argument("--journals-to", default="journals", help="folder for the fetched journals")
    parser.add_argument("--away-s", type=float, default=2.0, help="seconds without a subscription")
    args = parser.parse_args()

    try:
        stub, md = connect(args.server, args.token_file, args.ca_file)
        session(stub, md, args)
    except OSError as error:
        print(f"failed: {error.filename}: {error.strerror}", file=sys.stderr)
        return 1
    except Failed as failure:
        print(f"failed: {failure}", file=sys.stderr)
        return 1
    except grpc.RpcError as error:
        # The server itself refused or could not carry the call.
        print(f"failed: {error.code().name}: {error.details()}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
