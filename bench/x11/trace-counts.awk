# Counts what sashwright asks of the X server for each new window, from an xtrace log
# (--monotonic-timestamps) and the marks file of `placement-probe place`. Run by
# bench/x11-placement.sh as
#
#   awk -f trace-counts.awk <marks> <xtrace log> <xtrace log>
#
# (the log twice: the first pass finds out which connections belong to the program itself).
#
# The program's connections are those that stay open for more than a second; the fresh-process
# trust checks connect, ask and leave within a few milliseconds. For window n, the stretch runs
# from its "create" mark to the next mark. Within it:
#   published   the first PropertyNotify of _NET_CLIENT_LIST the program receives: the window
#               manager lists the new client;
#   writes      SendEvent of _NET_MOVERESIZE_WINDOW, or ConfigureWindow, aimed at a probe window;
#   round trip  a request sent once the latest request before it that is ever answered (a reply
#               or an error) has been answered, and after an answer arrived since the previous
#               request on that connection: the program had to wait before going on. Requests
#               sent together count once, even where the proxy interleaves their answers with
#               the rest of the batch (an answer to an earlier request of a batch still being
#               written is no wait).
# It prints one line per window that the program wrote to:
#   <n> <round trips> <requests> <writes to it> <writes to any window> <round trips in stretch> <requests in stretch>
#   <round trips to its write> <requests to its write>
# where the first two run from `published` to the program's last write in the stretch (a
# neighbour's re-flow included), the next two after the writes from `published` to the end of
# the stretch (the read-backs that verify it included), and the last two from `published` to the
# first frame write aimed at the new window itself (-1 when there was none).

function stretchAt(t,    i) {
    for (i = marks; i >= 1; --i) {
        if (markTime[i] <= t) {
            return markKind[i] == "create" ? i : 0
        }
    }
    return 0
}

FNR == 1 {
    ++file
}

file == 1 {
    ++marks
    markKind[marks] = $1
    if ($1 == "create") {
        markNumber[marks] = $2
        markWindow[marks] = tolower($3)
        isProbe[tolower($3)] = 1
        markTime[marks] = $4
    } else {
        markTime[marks] = $2
    }
    next
}

function isAnswer() {
    return substr($2, 5, 1) == ">" && ($0 ~ /: Reply to / || $0 ~ /: unexpected Reply/ || $2 ~ /:Error$/ || $3 ~ /^Error/)
}

function isRequest() {
    return substr($2, 5, 1) == "<" && $2 ~ /^[0-9]+:<:[0-9a-f]+:$/
}

# First pass over the log: how long each connection stays, and which requests are answered (by
# line: sequence numbers wrap).
file == 2 {
    connection = substr($2, 1, 3)
    if (!(connection in opened)) {
        opened[connection] = $1
    }
    closed[connection] = $1
    if (isRequest()) {
        sentAt[connection, substr($2, 7, 4)] = FNR
    } else if (isAnswer() && ((connection, substr($2, 7, 4)) in sentAt)) {
        isAnswered[sentAt[connection, substr($2, 7, 4)]] = 1
    }
    next
}

file == 3 && FNR == 1 {
    for (connection in opened) {
        own[connection] = closed[connection] - opened[connection] > 1
    }
}

file == 3 {
    connection = substr($2, 1, 3)
    if (!own[connection]) {
        next
    }
    direction = substr($2, 5, 1)
    request = isRequest()
    answer = isAnswer()
    sequence = substr($2, 7, 4)

    roundTrip = 0
    if (request) {
        roundTrip = answered[connection] && !((connection) in awaited)
        answered[connection] = 0
        if (FNR in isAnswered) {
            awaited[connection] = sequence
        }
    } else if (answer) {
        answered[connection] = 1
        if ((connection in awaited) && awaited[connection] == sequence) {
            delete awaited[connection]
        }
    }

    s = stretchAt($1 + 0)
    if (s == 0) {
        next
    }
    if (!(s in published)) {
        if (direction == ">" && $0 ~ / Event PropertyNotify/ && $0 ~ /"_NET_CLIENT_LIST"/) {
            published[s] = $1
            # What the program does now answers this event: earlier replies are not waited for.
            for (c in answered) {
                answered[c] = 0
            }
        }
        next
    }
    if (!request) {
        next
    }
    ++requests[s]
    roundTrips[s] += roundTrip
    write = 0
    target = ""
    if ($0 ~ /SendEvent/ && $0 ~ /"_NET_MOVERESIZE_WINDOW"/) {
        write = 1
        if (match($0, /ClientMessage\(33\) format=0x20 window=0x[0-9a-fA-F]+/)) {
            target = tolower(substr($0, RSTART + RLENGTH - 10, 10))
        }
    } else if ($0 ~ /Request\(12\): ConfigureWindow/ && match($0, /window=0x[0-9a-fA-F]+/)) {
        target = tolower(substr($0, RSTART + 7, RLENGTH - 7))
        write = target in isProbe
    }
    if (write) {
        ++writesAll[s]
        writesOwn[s] += target == markWindow[s]
        requestsToWrite[s] = requests[s]
        roundTripsToWrite[s] = roundTrips[s]
        if (target == markWindow[s] && !(s in roundTripsToOwn)) {
            roundTripsToOwn[s] = roundTrips[s]
            requestsToOwn[s] = requests[s]
        }
    }
}

END {
    for (s = 1; s <= marks; ++s) {
        if (markKind[s] == "create" && (s in writesAll)) {
            printf "%d %d %d %d %d %d %d %d %d\n", markNumber[s], roundTripsToWrite[s], requestsToWrite[s],
                   writesOwn[s] + 0, writesAll[s], roundTrips[s], requests[s],
                   (s in roundTripsToOwn) ? roundTripsToOwn[s] : -1, (s in requestsToOwn) ? requestsToOwn[s] : -1
        }
    }
}
