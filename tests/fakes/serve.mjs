// Starts one fake server from the command line and prints its URL on the
// first line of standard output; it stops when standard input closes.
//   node serve.mjs account-service [port]
//   node serve.mjs wechat-authorize [port] [mode]

import { startAccountService } from './account-service.mjs';
import { startWechatAuthorize } from './wechat-authorize.mjs';

const [kind, port = '0', mode] = process.argv.slice(2);
const starters = {
  'account-service': () => startAccountService({ port: Number(port) }),
  'wechat-authorize': () => startWechatAuthorize({ port: Number(port), ...(mode ? { mode } : {}) }),
};
if (!starters[kind]) {
  console.error(`usage: node serve.mjs ${Object.keys(starters).join('|')} [port] [mode]`);
  process.exit(2);
}
const server = await starters[kind]();
process.stdout.write(`${server.url}\n`);
process.stdin.resume();
process.stdin.on('end', async () => {
  await server.close();
  process.exit(0);
});
