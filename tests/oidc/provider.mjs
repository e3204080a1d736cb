// An OpenID Connect provider on loopback for the sign-in tests: oidc-provider with its development
// login and consent pages (any login name is accepted and becomes the subject), one native public
// client using PKCE, refresh tokens, and a few test-only routes.
//
//   node provider.mjs [--port N] [--client-id ID]
//
// Prints one line "issuer <url>" once it listens, then serves until killed or its stdin closes.
// Test routes (not part of any real provider):
//   POST /_test/sign   body: JSON claims; answers an RS256 JWT signed with the provider's own key
//   GET  /_test/keys   the provider's public key as PEM (for building forged tokens)
import { createServer } from 'node:http';
import { generateKeyPairSync, createSign, randomBytes } from 'node:crypto';
import Provider from 'oidc-provider';

const args = process.argv.slice(2);
const arg = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const port = Number(arg('--port', '0'));
const clientId = arg('--client-id', 'herdhop-test');

const { privateKey, publicKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
const jwk = { ...privateKey.export({ format: 'jwk' }), kid: 'test-key-1', use: 'sig', alg: 'RS256' };

const people = {
  alice: { name: 'Alice Example', email: 'alice@example.test' },
  bob: { name: 'Bob Example', email: 'bob@example.test' },
};

const server = createServer();
server.listen(port, '127.0.0.1', () => {
  const issuer = `http://127.0.0.1:${server.address().port}`;
  const provider = new Provider(issuer, {
    clients: [{
      client_id: clientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      redirect_uris: ['http://127.0.0.1/callback'],
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
    }],
    jwks: { keys: [jwk] },
    cookies: { keys: [randomBytes(32).toString('hex')] },
    pkce: { required: () => true },
    scopes: ['openid', 'offline_access', 'profile', 'email'],
    claims: { openid: ['sub'], profile: ['name'], email: ['email'] },
    // The refresh token is kept by the game across starts.
    issueRefreshToken: async (ctx, client, code) => client.grantTypeAllowed('refresh_token')
      && code.scopes.has('offline_access'),
    // The profile's claims ride in the ID token, as the big providers do.
    conformIdTokenClaims: false,
    ttl: { IdToken: 3600, AccessToken: 3600, RefreshToken: 86400 },
    findAccount: async (ctx, sub) => ({
      accountId: sub,
      claims: async () => ({ sub, ...(people[sub] ?? { name: sub, email: `${sub}@example.test` }) }),
    }),
  });
  const callback = provider.callback();
  server.on('request', (req, res) => {
    if (req.url === '/_test/keys' && req.method === 'GET') {
      res.setHeader('Content-Type', 'application/x-pem-file');
      res.end(publicKey.export({ format: 'pem', type: 'spki' }));
      return;
    }
    if (req.url === '/_test/sign' && req.method === 'POST') {
      let body = '';
      req.on('data', (d) => { body += d; });
      req.on('end', () => {
        const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
        const head = b64({ alg: 'RS256', typ: 'JWT', kid: jwk.kid });
        const data = `${head}.${b64(JSON.parse(body))}`;
        const sig = createSign('RSA-SHA256').update(data).sign(privateKey).toString('base64url');
        res.setHeader('Content-Type', 'text/plain');
        res.end(`${data}.${sig}`);
      });
      return;
    }
    callback(req, res);
  });
  process.stdout.write(`issuer ${issuer}\n`);
});

// Nothing the provider prints matters once the issuer line is out; a closed pipe is no reason to stop.
process.stdout.on('error', () => {});
// The test that started the provider owns it: when its end of stdin closes, the provider stops.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
