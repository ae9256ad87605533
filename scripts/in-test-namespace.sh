#!/usr/bin/env bash
# Runs a command inside a fresh network namespace with loopback up and the test hosts' veth pair
# (10.201.0.1 on tv0, 10.201.0.2 on tv1, multicast routed to tv0). No traffic leaves the machine.
set -euo pipefail
ip link set lo up
ip link add tv0 type veth peer name tv1
ip addr add 10.201.0.1/24 dev tv0
ip addr add 10.201.0.2/24 dev tv1
ip link set tv0 up
ip link set tv1 up
ip route add 224.0.0.0/4 dev tv0
exec "$@"
