#!/usr/bin/env bash
# vsnmp's bash completion offers commands, options, set types and the
# names the program knows. Usage: completion_check.sh VSNMP COMPLETION
set -u
PATH=$(dirname "$1"):$PATH
. "$2"
failed=0
# The reply to the words given, the last one being completed.
expect() {
  local want=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  check "$want" "$*"
}
# The reply to a line as typed, split into words as bash splits it: at
# blanks, and around each run of ":" (COMP_WORDBREAKS).
expect_line() {
  local want=$1 token piece
  COMP_LINE=$2
  COMP_POINT=${#COMP_LINE}
  COMP_WORDS=()
  for token in $COMP_LINE; do
    while [[ -n $token ]]; do
      if [[ $token == :* ]]; then
        piece=${token%%[!:]*}
      else
        piece=${token%%:*}
      fi
      COMP_WORDS+=("$piece")
      token=${token:${#piece}}
    done
  done
  [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  check "$want" "$COMP_LINE"
}
check() {
  COMPREPLY=()
  _vsnmp
  if [[ " ${COMPREPLY[*]} " != *" $1 "* ]]; then
    echo "[$2] offers '${COMPREPLY[*]}', not $1" >&2
    failed=1
  fi
}
# The reply holds nothing of what is named.
expect_not() {
  local unwanted=$1 before=$failed
  expect_line __none__ "$2" 2>/dev/null
  failed=$before
  if [[ " ${COMPREPLY[*]} " == *" $unwanted "* ]]; then
    echo "[$2] offers $unwanted" >&2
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
# poll and bulkwalk are commands; poll's options and words are its own.
expect poll vsnmp po
expect bulkwalk vsnmp bul
expect snmpbulkwalk vsnmp snmpbu
expect poll vsnmp -c public po
expect --walk vsnmp poll --wa
expect --walk vsnmp -c public poll -f fleet.txt --wa
expect prometheus vsnmp poll --format pro
expect 2c vsnmp poll -v ""
expect sysName vsnmp poll -f fleet.txt sysN
expect ifTable vsnmp -c public poll --walk ifT
# An agent with its port is one argument: a set type comes after its OID.
expect_line u "vsnmp set localhost:1161 sysName.0 "
expect_line s "vsnmp -c private set udp:127.0.0.1:1161 sysName.0 "
expect_line i "vsnmp set udp6:[::1]:1161 sysName.0 s x ifAdminStatus.1 "
expect_line sysName "vsnmp set 127.0.0.1:1161 sysN"
expect_not sysName "vsnmp set localhost:1161 sysName.0 "
expect_line sysName "vsnmp get 127.0.0.1:1161 sysN"
# Through a link named as net-snmp's tool, its command is implied.
expect_line u "snmpset localhost:1161 sysName.0 "
expect_line sysName "snmpget localhost sysN"
exit $failed
