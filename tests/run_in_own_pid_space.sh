#!/usr/bin/env bash
# Runs a command as the first process of a new PID namespace with its own /proc: the command
# and its children see, and can end, only each other, and whatever they leave running ends
# with them. Used for tests whose programs end every process of a given name.
# Where namespaces are not allowed the command runs as it is, without
# VEXTORA_OUTER_PID_NAMESPACE, and such a test skips itself.
set -u
options=(--pid --fork --mount-proc --kill-child)
[ "$(id -u)" -eq 0 ] || options=(--map-root-user "${options[@]}")
if ! unshare "${options[@]}" true 2>/dev/null; then
  exec "$@"
fi
VEXTORA_OUTER_PID_NAMESPACE=$(readlink /proc/self/ns/pid)
export VEXTORA_OUTER_PID_NAMESPACE
exec unshare "${options[@]}" -- "$@"
