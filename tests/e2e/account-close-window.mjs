// Closes an X window as a window manager's close button does: a
// WM_DELETE_WINDOW client message, spoken directly over the X11 protocol
// (Xvfb runs without a window manager, and destroying the window instead
// would kill its client).
import net from 'node:net';

function pad4(length) {
  return (4 - (length % 4)) % 4;
}

class XConnection {
  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.waiters = [];
    socket.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.deliver();
    });
  }

  // Resolves with the next `size` bytes the server sends.
  read(size) {
    return new Promise((resolve) => {
      this.waiters.push({ size, resolve });
      this.deliver();
    });
  }

  deliver() {
    while (this.waiters.length && this.buffer.length >= this.waiters[0].size) {
      const { size, resolve } = this.waiters.shift();
      resolve(this.buffer.subarray(0, size));
      this.buffer = this.buffer.subarray(size);
    }
  }

  // The next reply, skipping events; an X error rejects.
  async reply() {
    for (;;) {
      const head = await this.read(32);
      if (head[0] === 0) throw new Error(`X error ${head[1]}`);
      if (head[0] === 1) {
        const extra = head.readUInt32LE(4) * 4;
        if (extra) await this.read(extra);
        return head;
      }
    }
  }

  async internAtom(name) {
    const nameBytes = Buffer.from(name, 'latin1');
    const request = Buffer.alloc(8 + nameBytes.length + pad4(nameBytes.length));
    request.writeUInt8(16, 0);
    request.writeUInt16LE(request.length / 4, 2);
    request.writeUInt16LE(nameBytes.length, 4);
    nameBytes.copy(request, 8);
    this.socket.write(request);
    return (await this.reply()).readUInt32LE(8);
  }

  sendDeleteWindow(window, protocolsAtom, deleteAtom) {
    const request = Buffer.alloc(44);
    request.writeUInt8(25, 0);
    request.writeUInt16LE(11, 2);
    request.writeUInt32LE(window, 4);
    request.writeUInt32LE(0, 8); // no mask: to the client that made the window
    request.writeUInt8(33, 12); // ClientMessage
    request.writeUInt8(32, 13);
    request.writeUInt32LE(window, 16);
    request.writeUInt32LE(protocolsAtom, 20);
    request.writeUInt32LE(deleteAtom, 24);
    this.socket.write(request);
  }
}

export async function closeWindowGracefully(display, windowId) {
  const number = String(display).replace(/^:/, '').split('.')[0];
  const socket = net.connect(`/tmp/.X11-unix/X${number}`);
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('error', reject);
  });
  const x = new XConnection(socket);
  try {
    const setup = Buffer.alloc(12);
    setup.write('l', 0, 'latin1');
    setup.writeUInt16LE(11, 2);
    socket.write(setup);
    const head = await x.read(8);
    if (head[0] !== 1) throw new Error('the X server refused the connection');
    await x.read(head.readUInt16LE(6) * 4);
    const protocols = await x.internAtom('WM_PROTOCOLS');
    const deleteWindow = await x.internAtom('WM_DELETE_WINDOW');
    x.sendDeleteWindow(Number(windowId), protocols, deleteWindow);
    // A round trip makes sure the server has taken the message.
    await x.internAtom('WM_PROTOCOLS');
  } finally {
    socket.destroy();
  }
}
