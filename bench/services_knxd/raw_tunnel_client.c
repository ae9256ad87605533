/* A second raw KNXnet/IP tunnel client, written apart from the benchmark's own anchor (in C, on the
 * POSIX socket calls alone), that checks the anchor: it runs the same property read through the
 * same server to the same module and reports the time of each read in microseconds.
 *
 * One process and one tunnel for the whole run. Each line on stdin asks for one block of reads,
 * "CONNECTED READS" (CONNECTED 1: on a transport connection of its own, opened before and closed
 * after the block, outside the timing); the answer is one line on stdout with the time of each
 * read. At the end of stdin the tunnel is disconnected and the process ends. While it waits for the
 * next line it acknowledges whatever the server sends and keeps the tunnel alive with a heartbeat
 * every 60 s.
 *
 * One UDP socket, blocking receives (given up after 5 s), no threads: CONNECT_REQUEST, then per
 * read the request as TUNNELLING_REQUEST (waiting for its TUNNELLING_ACK), every TUNNELLING_REQUEST
 * of the server acknowledged at once, until the module's answer (connection-oriented: its T_ACK and
 * its numbered answer, which is acknowledged with a T_ACK of our own), then DISCONNECT_REQUEST.
 *
 *     raw_tunnel_client SERVER PORT MODULE_ADDRESS
 */
#define _POSIX_C_SOURCE 200809L

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

enum {
    CONNECT_REQUEST = 0x0205,
    CONNECT_RESPONSE = 0x0206,
    CONNECTIONSTATE_REQUEST = 0x0207,
    DISCONNECT_REQUEST = 0x0209,
    TUNNELLING_REQUEST = 0x0420,
    TUNNELLING_ACK = 0x0421,
    L_DATA_REQ = 0x11,
    L_DATA_IND = 0x29,
    PROPERTY_RESPONSE_APCI = 0x3D6,
    T_CONNECT = 0x80,
    T_DISCONNECT = 0x81,
    HEARTBEAT_SECONDS = 60,
    MAX_KEPT = 16,
    MAX_FRAME = 512,
    MAX_READS = 1000,
};

/* A_PropertyValue_Read of object 0, property 1, one element from index 1. */
static const unsigned char property_read[] = {0x03, 0xD5, 0x00, 0x01, 0x10, 0x01};

struct frame {
    unsigned char bytes[MAX_FRAME];
    size_t length;
};

struct tunnel {
    int sock;
    unsigned char hpai[8];
    unsigned char channel;
    unsigned char sequence;
    struct frame kept[MAX_KEPT]; /* cEMI of requests that came while waiting for an acknowledge */
    size_t kept_count;
    time_t last_heartbeat;
};

static void fail(const char* what)
{
    fprintf(stderr, "raw_tunnel_client: %s\n", what);
    exit(1);
}

static unsigned service_of(const unsigned char* frame, size_t length)
{
    return length >= 6 ? (unsigned)(frame[2] << 8 | frame[3]) : 0;
}

static void put_header(unsigned char* frame, unsigned service, size_t length)
{
    frame[0] = 0x06;
    frame[1] = 0x10;
    frame[2] = (unsigned char)(service >> 8);
    frame[3] = (unsigned char)service;
    frame[4] = (unsigned char)(length >> 8);
    frame[5] = (unsigned char)length;
}

static void send_bytes(struct tunnel* t, const unsigned char* bytes, size_t length)
{
    if (send(t->sock, bytes, length, 0) != (ssize_t)length)
        fail("send failed");
}

/* One datagram; fails after 5 s without one (flags: MSG_DONTWAIT returns 0 instead). */
static size_t receive(struct tunnel* t, unsigned char* frame, int flags)
{
    const ssize_t length = recv(t->sock, frame, MAX_FRAME, flags);
    if (length < 0) {
        if (flags & MSG_DONTWAIT)
            return 0;
        fail("the server did not answer within 5 s");
    }
    return (size_t)length;
}

static void control(struct tunnel* t, unsigned service)
{
    unsigned char frame[16];
    put_header(frame, service, sizeof frame);
    frame[6] = t->channel;
    frame[7] = 0;
    memcpy(frame + 8, t->hpai, 8);
    send_bytes(t, frame, sizeof frame);
}

/* Acknowledges the server's request. */
static void acknowledge(struct tunnel* t, const unsigned char* request)
{
    unsigned char ack[10];
    put_header(ack, TUNNELLING_ACK, sizeof ack);
    ack[6] = 4;
    ack[7] = t->channel;
    ack[8] = request[8];
    ack[9] = 0;
    send_bytes(t, ack, sizeof ack);
}

static void open_tunnel(struct tunnel* t, const char* server, unsigned short port)
{
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, server, &address.sin_addr) != 1)
        fail("not an IPv4 address");
    t->sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (t->sock < 0 || bind(t->sock, (struct sockaddr*)&address, sizeof address) != 0)
        fail("cannot bind");
    address.sin_port = htons(port);
    if (connect(t->sock, (struct sockaddr*)&address, sizeof address) != 0)
        fail("cannot connect");
    const struct timeval wait = {5, 0};
    setsockopt(t->sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct sockaddr_in own;
    socklen_t own_length = sizeof own;
    getsockname(t->sock, (struct sockaddr*)&own, &own_length);
    t->hpai[0] = 8;
    t->hpai[1] = 1;
    memcpy(t->hpai + 2, &own.sin_addr.s_addr, 4);
    memcpy(t->hpai + 6, &own.sin_port, 2);

    unsigned char request[26];
    put_header(request, CONNECT_REQUEST, sizeof request);
    memcpy(request + 6, t->hpai, 8);
    memcpy(request + 14, t->hpai, 8);
    request[22] = 4;
    request[23] = 4;
    request[24] = 2; /* tunnel on the link layer */
    request[25] = 0;
    send_bytes(t, request, sizeof request);
    for (;;) {
        unsigned char frame[MAX_FRAME];
        const size_t length = receive(t, frame, 0);
        if (service_of(frame, length) == CONNECT_RESPONSE && length > 7) {
            if (frame[7] != 0)
                fail("the server refused the tunnel");
            t->channel = frame[6];
            break;
        }
    }
    t->sequence = 0;
    t->kept_count = 0;
    t->last_heartbeat = time(NULL);
}

/* Sends the cEMI and returns once the server acknowledged it. */
static void send_cemi(struct tunnel* t, const unsigned char* cemi, size_t cemi_length)
{
    unsigned char request[MAX_FRAME];
    put_header(request, TUNNELLING_REQUEST, 10 + cemi_length);
    request[6] = 4;
    request[7] = t->channel;
    request[8] = t->sequence;
    request[9] = 0;
    memcpy(request + 10, cemi, cemi_length);
    send_bytes(t, request, 10 + cemi_length);
    for (;;) {
        unsigned char frame[MAX_FRAME];
        const size_t length = receive(t, frame, 0);
        const unsigned service = service_of(frame, length);
        if (service == TUNNELLING_ACK && length >= 10 && frame[8] == t->sequence)
            break;
        if (service == TUNNELLING_REQUEST && length > 10) {
            acknowledge(t, frame);
            if (t->kept_count < MAX_KEPT) {
                memcpy(t->kept[t->kept_count].bytes, frame + 10, length - 10);
                t->kept[t->kept_count].length = length - 10;
                ++t->kept_count;
            }
        }
    }
    ++t->sequence;
}

/* The TPDU (start and length) of the next L_Data.ind from the source. */
static size_t receive_from(struct tunnel* t, unsigned short source, unsigned char* tpdu)
{
    for (;;) {
        unsigned char cemi[MAX_FRAME];
        size_t length;
        if (t->kept_count > 0) {
            length = t->kept[0].length;
            memcpy(cemi, t->kept[0].bytes, length);
            memmove(t->kept, t->kept + 1, (t->kept_count - 1) * sizeof t->kept[0]);
            --t->kept_count;
        } else {
            unsigned char frame[MAX_FRAME];
            const size_t received = receive(t, frame, 0);
            if (service_of(frame, received) != TUNNELLING_REQUEST || received <= 10)
                continue;
            acknowledge(t, frame);
            length = received - 10;
            memcpy(cemi, frame + 10, length);
        }
        if (length < 2)
            continue;
        const size_t base = 2 + cemi[1]; /* behind the additional information */
        if (cemi[0] != L_DATA_IND || length <= base + 7)
            continue;
        if ((unsigned short)(cemi[base + 2] << 8 | cemi[base + 3]) != source)
            continue;
        memcpy(tpdu, cemi + base + 7, length - base - 7);
        return length - base - 7;
    }
}

static void send_tpdu(struct tunnel* t, unsigned short target, const unsigned char* tpdu, size_t tpdu_length)
{
    unsigned char cemi[64];
    cemi[0] = L_DATA_REQ;
    cemi[1] = 0;
    cemi[2] = 0xB0;
    cemi[3] = 0x60;
    cemi[4] = 0;
    cemi[5] = 0;
    cemi[6] = (unsigned char)(target >> 8);
    cemi[7] = (unsigned char)target;
    cemi[8] = (unsigned char)(tpdu_length - 1);
    memcpy(cemi + 9, tpdu, tpdu_length);
    send_cemi(t, cemi, 9 + tpdu_length);
}

static unsigned apci_of(const unsigned char* tpdu, size_t length)
{
    return length >= 2 ? (unsigned)((tpdu[0] & 0x03) << 8 | tpdu[1]) : 0xFFFF;
}

static void read_property(struct tunnel* t, unsigned short target, int connected, unsigned char number)
{
    unsigned char tpdu[MAX_FRAME];
    if (!connected) {
        send_tpdu(t, target, property_read, sizeof property_read);
        for (;;) {
            const size_t length = receive_from(t, target, tpdu);
            if (apci_of(tpdu, length) == PROPERTY_RESPONSE_APCI)
                return;
        }
    }
    unsigned char numbered[sizeof property_read];
    memcpy(numbered, property_read, sizeof numbered);
    numbered[0] = (unsigned char)(numbered[0] | 0x40 | number << 2);
    send_tpdu(t, target, numbered, sizeof numbered);
    int acknowledged = 0;
    int answered = 0;
    while (!acknowledged || !answered) {
        const size_t length = receive_from(t, target, tpdu);
        if (length == 0)
            continue;
        if ((tpdu[0] & 0xC3) == 0xC2) {
            acknowledged = 1;
        } else if ((tpdu[0] & 0xC0) == 0x40) {
            const unsigned char ack = (unsigned char)(0xC2 | (tpdu[0] & 0x3C));
            send_tpdu(t, target, &ack, 1);
            answered = 1;
        }
    }
}

/* Takes whatever the server sent while no block ran. */
static void drain(struct tunnel* t)
{
    unsigned char frame[MAX_FRAME];
    size_t length;
    while ((length = receive(t, frame, MSG_DONTWAIT)) > 0) {
        if (service_of(frame, length) == TUNNELLING_REQUEST && length > 10)
            acknowledge(t, frame);
    }
    t->kept_count = 0;
}

static double now_microseconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e6 + (double)now.tv_nsec / 1e3;
}

static void block(struct tunnel* t, unsigned short target, int connected, int reads)
{
    static double times[MAX_READS];
    const unsigned char connect_tpdu = T_CONNECT;
    const unsigned char disconnect_tpdu = T_DISCONNECT;
    drain(t);
    if (connected)
        send_tpdu(t, target, &connect_tpdu, 1);
    for (int i = 0; i < reads; ++i) {
        const double start = now_microseconds();
        read_property(t, target, connected, (unsigned char)(i & 0x0F));
        times[i] = now_microseconds() - start;
    }
    if (connected)
        send_tpdu(t, target, &disconnect_tpdu, 1);
    for (int i = 0; i < reads; ++i)
        printf(i == 0 ? "%.1f" : " %.1f", times[i]);
    printf("\n");
    fflush(stdout);
}

/* The next line of stdin (0 at its end), serving the tunnel while none has come. */
static int next_line(struct tunnel* t, char* line, size_t size)
{
    for (;;) {
        if (time(NULL) - t->last_heartbeat >= HEARTBEAT_SECONDS) {
            control(t, CONNECTIONSTATE_REQUEST);
            t->last_heartbeat = time(NULL);
        }
        struct pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {t->sock, POLLIN, 0}};
        if (poll(ready, 2, 1000) <= 0)
            continue;
        if (ready[0].revents != 0)
            return fgets(line, (int)size, stdin) != NULL;
        drain(t);
    }
}

int main(int argc, char** argv)
{
    if (argc != 4)
        fail("usage: raw_tunnel_client SERVER PORT MODULE_ADDRESS");
    struct tunnel t;
    open_tunnel(&t, argv[1], (unsigned short)atoi(argv[2]));
    const unsigned short target = (unsigned short)atoi(argv[3]);
    char line[64];
    while (next_line(&t, line, sizeof line)) {
        int connected = 0;
        int reads = 0;
        if (sscanf(line, "%d %d", &connected, &reads) != 2 || reads < 1 || reads > MAX_READS)
            fail("a request line is \"CONNECTED READS\"");
        block(&t, target, connected == 1, reads);
    }
    control(&t, DISCONNECT_REQUEST);
    close(t.sock);
    return 0;
}
