#!/usr/bin/env bash
# vsnmp's bash completion offers commands, options, set types and the
# names the program knows. Usage: completion_check.sh VSNMP COMPLETION
set -u
PATH=$(dirname "$1"):$PATH
. "$2"
failed=0
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vsnmp
  if [[ " ${COMPREPLY[*]} " != *" $want "* ]]; then
    echo "[$*] offers '${COMPREPLY[*]}', not $want" >&2
    failed=1
  fi
}
expect walk vsnmp wa
expect walk vsnmp -v1 -c public wa
expect snmpwalk vsnmp snmpw
expect --json vsnmp walk --js
expect -On vsnmp get -O
expect sysName vsnmp get localhost sysN
expect ifOperStatus vsnmp -v1 -c public get localhost ifOper
expect hrStorageTable vsnmp table localhost hrStorageT
expect u vsnmp set localhost sysName.0 ""
expect split vsnmp --multi sp
exit $failed
