#!/usr/bin/env python3
"""A loopback stand-in for Hetzner Cloud's GET /servers, for bench/service_list.sh.

Serves COUNT servers in the public API's documented shape, paginated as the
real API is, each answer after DELAY_MS milliseconds. Listens on 127.0.0.1
only, prints "listening on PORT" once ready, and stops when its standard
input closes so it never outlives the benchmark.

Usage: hcloud_stub.py COUNT DELAY_MS
"""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

COUNT = int(sys.argv[1])
DELAY = int(sys.argv[2]) / 1000.0

LOCATION = {
    "id": 1, "name": "fsn1", "description": "Falkenstein DC Park 1", "country": "DE",
    "city": "Falkenstein", "latitude": 50.47612, "longitude": 12.370071,
    "network_zone": "eu-central",
}
SERVER_TYPE = {
    "id": 1, "name": "cx22", "description": "CX22", "cores": 2, "memory": 4.0, "disk": 40,
    "deprecated": False, "prices": [], "storage_type": "local", "cpu_type": "shared",
    "architecture": "x86",
}


def server(index):
    ip = f"203.0.113.{index % 250 + 1}"
    return {
        "id": 1000 + index,
        "name": f"vm-{index}",
        "status": "running",
        "created": "2026-01-15T10:00:00+00:00",
        "public_net": {
            "ipv4": {"id": 5000 + index, "ip": ip, "blocked": False, "dns_ptr": "static.example"},
            "ipv6": None,
            "floating_ips": [],
            "firewalls": [],
        },
        "private_net": [],
        "server_type": SERVER_TYPE,
        "datacenter": {
            "id": 1, "name": "fsn1-dc14", "description": "Falkenstein 1 virtual DC 14",
            "location": LOCATION,
            "server_types": {"supported": [1], "available": [1], "available_for_migration": [1]},
        },
        "image": None,
        "iso": None,
        "rescue_enabled": False,
        "locked": False,
        "backup_window": None,
        "outgoing_traffic": 0,
        "ingoing_traffic": 0,
        "included_traffic": 21990232555520,
        "protection": {"delete": False, "rebuild": False},
        "labels": {},
        "volumes": [],
        "load_balancers": [],
        "primary_disk_size": 40,
        "placement_group": None,
    }


SERVERS = [server(i) for i in range(COUNT)]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        url = urlparse(self.path)
        if url.path.rstrip("/").endswith("/servers"):
            query = parse_qs(url.query)
            page = max(1, int(query.get("page", ["1"])[0]))
            per_page = max(1, min(50, int(query.get("per_page", ["25"])[0])))
            last = max(1, -(-COUNT // per_page))
            body = {
                "servers": SERVERS[(page - 1) * per_page: page * per_page],
                "meta": {"pagination": {
                    "page": page, "per_page": per_page,
                    "previous_page": page - 1 if page > 1 else None,
                    "next_page": page + 1 if page < last else None,
                    "last_page": last, "total_entries": COUNT,
                }},
            }
            self.answer(200, body)
        else:
            self.answer(404, {"error": {"code": "not_found", "message": "not found"}})

    def answer(self, status, body):
        time.sleep(DELAY)
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


def main():
    httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    print(f"listening on {httpd.server_address[1]}", flush=True)
    sys.stdin.read()  # returns when the benchmark closes our input
    httpd.shutdown()


if __name__ == "__main__":
    main()
