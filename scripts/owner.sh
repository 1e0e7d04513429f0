# Sourced by scripts/test and scripts/demo: keeps a user's build tree the user's own.
#
# Run as root in a clone that belongs to someone else (sudo scripts/test), the script installs
# the packages as root and then runs again as the clone's owner, so nothing it builds belongs to
# root. Run as a user, it stops with the command to run when an earlier run as root left a
# build folder the user cannot write.

# as_owner <script> <arguments...>: returns only when this process should go on itself.
as_owner() {
  local script=$1
  shift
  local owner
  owner=$(stat -c %u .)
  if [[ $(id -u) -ne 0 || $owner -eq 0 || -n ${SASHWRIGHT_AS_OWNER:-} ]]; then
    return 0
  fi
  scripts/setup
  local name
  if name=$(id -nu "$owner" 2>/dev/null); then
    echo "$script: building as $name, the owner of $PWD"
    exec runuser -u "$name" -- env SASHWRIGHT_AS_OWNER=1 "$script" "$@"
  fi
  # An owner without an account name (a tree from another machine): only the ids change.
  echo "$script: building as user $owner, the owner of $PWD"
  exec setpriv --reuid="$owner" --regid="$(stat -c %g .)" --clear-groups \
    env SASHWRIGHT_AS_OWNER=1 HOME="$PWD/build/home" "$script" "$@"
}

# writable_build <folders...>: stops when a build folder exists that this user cannot write.
writable_build() {
  local folder foreign
  for folder in "$@"; do
    [[ -e $folder ]] || continue
    foreign=$(find "$folder" -maxdepth 3 ! -user "$(id -u)" -print -quit 2>/dev/null)
    if [[ -n $foreign ]]; then
      echo "$foreign belongs to $(stat -c %U "$foreign"), not to you (left by an earlier run as $(stat -c %U "$foreign"))." >&2
      echo "Remove the folder, then run this again:  sudo rm -rf $PWD/$folder" >&2
      exit 1
    fi
  done
}
