#!/usr/bin/env python3
"""Clients of the service behind HAProxy on the high-availability pair, through three rounds of
trouble: the primary lost (its keeper and postmaster killed), a switchover by the engine's own
command, and the standby lost while the primary runs.

16 clients register distinct declarations over /v2 (the example declaration, each with its own
container number and Idempotency-Key) and read each one back; a request that fails (5xx) or
is not answered is sent again with the same key until it is answered. Afterwards, on the
surviving primary: every declaration answered 201 is there once and whole, no other is, and
every key's answer is the first outcome, sent again once more. Prints the figures of each round;
exits 1 when a check fails.

  failover_clients.py PROXY SERVICE HA_SCRIPT HA_DIR EXAMPLE
"""
import json
import os
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

proxy, service, ha_script, ha_dir, example_path = sys.argv[1:6]
CLIENTS = 16
BEFORE = 3.0  # seconds of load before the trouble
AFTER = 3.0  # seconds of load once writes are accepted again
BOUND = 30.0  # the longest a round waits for writes to be accepted again

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def ha(*args):
    # Bounded, so that an engine command that never ends fails the test instead of holding it.
    return subprocess.run(["bash", ha_script, args[0], ha_dir, *args[1:]], check=True,
                          capture_output=True, text=True, timeout=90).stdout.strip()


def lowered(headers):
    return {name.lower(): value for name, value in headers.items()}


def send(method, url, body=None, headers=None, timeout=10.0):
    """(status, body as text, headers); status None when no answer came."""
    request = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return answer.status, answer.read().decode(), lowered(answer.headers)
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode(), lowered(e.headers)
    except (OSError, urllib.error.URLError):
        return None, "", {}


# ISO 6346: the owner code's letters count 10 upwards, skipping the multiples of 11.
LETTERS = {}
value = 10
for letter in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
    if value % 11 == 0:
        value += 1
    LETTERS[letter] = value
    value += 1


def check_digit(code):
    total = sum((LETTERS[c] if c.isalpha() else int(c)) * (2 ** i) for i, c in enumerate(code))
    return total % 11


def container(serial):
    """A container number of owner HAF with a valid check digit; None when the serial's
    remainder is 10 (a serial the standard says not to use)."""
    code = "HAFU%06d" % serial
    digit = check_digit(code)
    return None if digit == 10 else code + str(digit)


assert check_digit("MSCU123456") == 6  # the example's container

example = json.load(open(example_path))
example["invoices"][1]["valuesConfirmed"] = True
JSON = {"Content-Type": "application/json", "X-User-Id": "7"}

# The example's new shipper is registered once; the clients' declarations name it.
first = dict(example, container=dict(example["container"], number=container(1)))
status, body, _ = send("POST", proxy + "/v2/declarations", json.dumps(first).encode(),
                       dict(JSON, **{"Idempotency-Key": "setup"}))
if status != 201:
    print("the first declaration was answered %s: %s" % (status, body))
    sys.exit(1)
stored = json.loads(body)
shipper = {k: stored["shipper"][k] for k in ("id", "addressId", "stateRegistration")}

lock = threading.Lock()
events = []  # (time answered 201, time sent first)
outcomes = {}  # key -> {"container", "status", "body", "location", "attempts", "answers"}
next_serial = [2]
stop = threading.Event()


def take_container():
    with lock:
        while True:
            serial = next_serial[0]
            next_serial[0] += 1
            number = container(serial)
            if number:
                return number


def client(index):
    n = 0
    while not stop.is_set():
        n += 1
        key = "c%02d-%04d" % (index, n)
        number = take_container()
        declaration = dict(example, container=dict(example["container"], number=number),
                           shipper=shipper)
        data = json.dumps(declaration).encode()
        sent = time.monotonic()
        attempts = 0
        answers = []
        while True:
            attempts += 1
            status, body, headers = send("POST", proxy + "/v2/declarations", data,
                                         dict(JSON, **{"Idempotency-Key": key}))
            if status is not None and status < 500:
                break
            answers.append(status)
            time.sleep(0.2)
        now = time.monotonic()
        outcome = {"container": number, "status": status, "body": body, "attempts": attempts,
                   "location": headers.get("location"), "failed": answers}
        with lock:
            outcomes[key] = outcome
            if status == 201:
                events.append((now, sent))
        if status != 201:
            fail("%s (%s) answered %s: %s" % (key, number, status, body[:300]))
            continue
        # Read back, through the same troubles.
        while not stop.is_set():
            status, read, _ = send("GET", proxy + outcome["location"], headers=JSON)
            if status is not None and status < 500:
                if status != 200 or json.loads(read) != json.loads(body):
                    fail("%s read back %s: %s" % (key, status, read[:300]))
                break
            time.sleep(0.2)


readiness = []  # (time, /readyz status of one copy)


def watch():
    last = None
    while not stop.is_set():
        status, _, _ = send("GET", service + "/readyz", timeout=2.0)
        if status != last:
            readiness.append((time.monotonic(), status))
            last = status
        time.sleep(0.1)


threads = [threading.Thread(target=client, args=(i,)) for i in range(CLIENTS)]
threads.append(threading.Thread(target=watch))
for t in threads:
    t.start()


def rate(start, end):
    with lock:
        done = sum(1 for answered, _ in events if start <= answered < end)
    return done / (end - start) if end > start else 0.0


def round_of(name, trouble, mend):
    start = time.monotonic()
    time.sleep(BEFORE)
    at = time.monotonic()
    detail = trouble()
    # Writes are accepted again when a request sent after the trouble is answered 201.
    back = None
    while time.monotonic() - at < BOUND:
        with lock:
            later = [answered for answered, sent in events if sent > at]
        if later:
            back = min(later)
            break
        time.sleep(0.05)
    if back is None:
        fail("%s: no write accepted within %.0f s" % (name, BOUND))
        back = time.monotonic()
    time.sleep(AFTER)
    end = time.monotonic()
    with lock:
        unready = [t for t, s in readiness if at <= t < back + 1 and s != 200]
    figures = {
        "round": name,
        "trouble": detail,
        "writes accepted again after (s)": round(back - at, 2),
        "registrations/s before": round(rate(start, at), 1),
        "registrations/s during": round(rate(at, back), 1),
        "registrations/s after": round(rate(back, end), 1),
        "/readyz of a copy not 200 during it": bool(unready),
    }
    print(json.dumps(figures), flush=True)
    mend()
    return figures


def primary():
    return ha("primary")


def kill_primary():
    node = primary()
    ha("kill", node)
    kill_primary.node = node
    return "kill -9 of %s's keeper and postmaster (the primary)" % node


def rejoin_killed():
    ha("run", kill_primary.node)
    ha("wait", "primary secondary")


def switchover():
    node = primary()
    ha("switchover")
    return "pg_autoctl perform switchover from %s" % node


def kill_standby():
    node = "node2" if primary() == "node1" else "node1"
    ha("kill", node)
    kill_standby.node = node
    return "kill -9 of %s's keeper and postmaster (the standby)" % node


rounds = []
try:
    rounds.append(round_of("primary killed", kill_primary, rejoin_killed))
    rounds.append(round_of("switchover", switchover, lambda: ha("wait", "primary secondary")))
    rounds.append(round_of("standby killed", kill_standby, lambda: None))
finally:
    stop.set()
    for t in threads:
        t.join()

if not any(s != 200 for _, s in readiness):
    fail("/readyz of a copy never answered other than 200 while the primary was lost")
status, _, _ = send("GET", service + "/readyz")
if status != 200:
    fail("/readyz answers %s at the end" % status)

# On the surviving primary, through the service: a key sent again answers its first outcome
# (every key retried during the rounds, and every tenth of the others).
acknowledged = {k: o for k, o in outcomes.items() if o["status"] == 201}
for n, (key, o) in enumerate(sorted(outcomes.items())):
    if o["attempts"] == 1 and n % 10:
        continue
    declaration = dict(example, container=dict(example["container"], number=o["container"]),
                       shipper=shipper)
    status, body, headers = send("POST", proxy + "/v2/declarations",
                                 json.dumps(declaration).encode(),
                                 dict(JSON, **{"Idempotency-Key": key}))
    if status != o["status"] or body != o["body"] or headers.get("idempotent-replayed") != "true":
        fail("%s sent again: %s %s, first %s" % (key, status, body[:200], o["status"]))

# In the database: each acknowledged container once, whole; nothing else of the clients'.
query = """
select c.num_container, count(distinct s.solicit_embarque_container_id),
       count(distinct nf.nota_fiscal_id), count(distinct i.item_nota_fiscal_id)
  from container c
  join solicit_embarque_container s on s.container_id = c.container_id
  left join docto_transp_solicit_container l
         on l.solicit_embarque_container_id = s.solicit_embarque_container_id
  left join nota_fiscal nf on nf.docto_transporte_id = l.docto_transporte_id
  left join item_nota_fiscal i on i.nota_fiscal_id = nf.nota_fiscal_id
 where c.num_container like 'HAFU%'
 group by c.num_container"""
env = dict(os.environ)
rows = subprocess.run(["psql", "-X", "-At", "-F", " ", env["HA_PSQL"], "-c", query], check=True,
                      capture_output=True, text=True, env=env).stdout.split("\n")
# Every key's answer kept in the database is the one its client was given.
kept = subprocess.run(["psql", "-X", "-At", env["HA_PSQL"], "-c",
                       "select json_object_agg(key_text, json_build_array(status, body))"
                       " from idempotency_key where key_text like 'c%'"],
                      check=True, capture_output=True, text=True, env=env).stdout
kept = json.loads(kept or "{}") or {}
for key, o in outcomes.items():
    if kept.get(key) != [o["status"], o["body"]]:
        fail("%s: the answer kept is not the one given: %s" % (key, str(kept.get(key))[:200]))
found = {}
for row in filter(None, rows):
    number, requests, invoices, items = row.split()
    found[number] = (int(requests), int(invoices), int(items))
whole = found.get(container(1))
expected = {o["container"] for o in acknowledged.values()} | {container(1)}
lost = expected - set(found)
unacknowledged = set(found) - expected
duplicated = [n for n, (requests, _, _) in found.items() if requests != 1]
half = [n for n, counts in found.items() if counts[1:] != whole[1:]]
retried = sum(1 for o in outcomes.values() if o["attempts"] > 1)
summary = {
    "declarations answered 201": len(acknowledged),
    "requests retried with their key": retried,
    "acknowledged declarations lost": len(lost),
    "duplicates": len(duplicated),
    "half-written": len(half),
    "stored without an acknowledgement": len(unacknowledged),
    "invoices and items of each": whole[1:] if whole else None,
}
print(json.dumps(summary), flush=True)
for name, bad in (("lost", lost), ("duplicated", duplicated), ("half-written", half),
                  ("stored without an acknowledgement", unacknowledged)):
    if bad:
        fail("%s: %s" % (name, sorted(bad)[:10]))
if failures:
    print("%d checks failed" % len(failures))
    sys.exit(1)
print("failover: every check passed")
