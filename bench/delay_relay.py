#!/usr/bin/env python3
"""A TCP relay on loopback that adds a round-trip time to every connection.

The kernel on the build machines refuses netem, so latency that a client
would meet on a real link is made here instead: each chunk, in each
direction, leaves the relay RTT/2 after it came in, scheduled by its arrival
time so that bytes in flight overlap as they would on a wire and throughput
is not cut. A connect on loopback costs nothing, so the first bytes a client
sends are held one more RTT, which stands for the TCP handshake.

Usage: delay_relay.py TARGET_PORT [RTT_MS]
Listens on 127.0.0.1, port chosen by the kernel, prints that port on its
first line and runs until its standard input closes or it is killed.
"""
import asyncio
import collections
import sys
import threading

HOST = "127.0.0.1"
CHUNK = 64 * 1024
# Past this many bytes waiting in one direction the relay stops reading from
# the sender, as a full window would, so a fast sender cannot grow it without
# bound.
CAP = 64 * 1024 * 1024
EOF = object()


class DelayLine:
    """One direction of one connection: bytes read from `reader` are written
    to `writer` `delay` seconds after they arrived, in order."""

    def __init__(self, loop, reader, writer, delay, first_extra, done):
        self.loop = loop
        self.reader = reader
        self.writer = writer
        self.delay = delay
        self.first_extra = first_extra
        self.done = done
        self.queue = collections.deque()  # (release time, bytes or EOF)
        self.queued = 0
        self.last_release = 0.0
        self.timer = None
        self.room = asyncio.Event()
        self.room.set()

    async def pump(self):
        extra = self.first_extra
        while True:
            try:
                data = await self.reader.read(CHUNK)
            except (ConnectionError, OSError):
                data = b""
            now = self.loop.time()
            if not data:
                self._push(now + self.delay, EOF)
                return
            self._push(now + self.delay + extra, data)
            extra = 0.0
            while self.queued > CAP:
                self.room.clear()
                await self.room.wait()
            try:
                await self.writer.drain()
            except (ConnectionError, OSError):
                pass

    def _push(self, when, item):
        # A chunk never overtakes the one before it, even when that one was
        # held for the handshake.
        when = max(when, self.last_release)
        self.last_release = when
        self.queue.append((when, item))
        if item is not EOF:
            self.queued += len(item)
        if self.timer is None:
            self.timer = self.loop.call_at(when, self._release)

    def _release(self):
        self.timer = None
        now = self.loop.time()
        while self.queue and self.queue[0][0] <= now:
            _, item = self.queue.popleft()
            if item is EOF:
                self.queue.clear()
                self._finish()
                return
            self.queued -= len(item)
            if not self.writer.is_closing():
                self.writer.write(item)
        if self.queued <= CAP:
            self.room.set()
        if self.queue:
            self.timer = self.loop.call_at(self.queue[0][0], self._release)

    def _finish(self):
        try:
            if self.writer.can_write_eof() and not self.writer.is_closing():
                self.writer.write_eof()
        except (ConnectionError, OSError, RuntimeError):
            pass
        self.room.set()
        self.done.set()


async def relay(client_reader, client_writer, target_port, rtt):
    loop = asyncio.get_running_loop()
    try:
        server_reader, server_writer = await asyncio.open_connection(HOST, target_port)
    except OSError:
        client_writer.close()
        return
    up_done, down_done = asyncio.Event(), asyncio.Event()
    up = DelayLine(loop, client_reader, server_writer, rtt / 2, rtt, up_done)
    down = DelayLine(loop, server_reader, client_writer, rtt / 2, 0.0, down_done)
    tasks = [asyncio.create_task(up.pump()), asyncio.create_task(down.pump())]
    try:
        await asyncio.gather(up_done.wait(), down_done.wait())
    except asyncio.CancelledError:
        pass  # the relay is stopping with this connection still open
    finally:
        for task in tasks:
            task.cancel()
        for line in (up, down):
            if line.timer is not None:
                line.timer.cancel()
        for writer in (client_writer, server_writer):
            writer.close()


async def main():
    target_port = int(sys.argv[1])
    rtt = (float(sys.argv[2]) if len(sys.argv) > 2 else 50.0) / 1000
    loop = asyncio.get_running_loop()
    stdin_closed = asyncio.Event()

    def watch_stdin():
        while sys.stdin.buffer.read1(4096):
            pass
        loop.call_soon_threadsafe(stdin_closed.set)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server = await asyncio.start_server(
        lambda r, w: relay(r, w, target_port, rtt), HOST, 0)
    port = server.sockets[0].getsockname()[1]
    print(f"delay relay ({rtt * 1000:g} ms round trip) listening on {HOST}:{port}", flush=True)
    await stdin_closed.wait()
    # Connections still open are dropped with the loop, not waited for.
    server.close()


if __name__ == "__main__":
    if not 2 <= len(sys.argv) <= 3:
        sys.exit("usage: delay_relay.py TARGET_PORT [RTT_MS]")
    asyncio.run(main())
