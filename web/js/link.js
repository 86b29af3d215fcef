// The shareable link: the input's bytes in the address's fragment, which a
// browser never sends to the server: #s=BASE64URL, then &w=1 for Windows line
// ends, &p=1 for practice mode, &t=1 for the textbook's symbols and &b=1 for
// the columns in byte order. A fragment without "=" names a place in
// the page and is no link.
'use strict';

/// The longest fragment a link holds: links of up to about 8,000 characters pass through
/// mail and chat programs; this leaves room for the page's own address.
const LJ_MAX_FRAGMENT = 7000;

function ljBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/// The fragment (without "#") of a link to `bytes` shown with the view `options` (the explain
/// command's words), or null when it would be too long.
function ljLinkFragment(bytes, windowsLineEnds, practise, options) {
  const fragment = 's=' + ljBase64Url(bytes) + (windowsLineEnds ? '&w=1' : '') + (practise ? '&p=1' : '') +
      (options.includes('--notation textbook') ? '&t=1' : '') + (options.includes('--columns bytes') ? '&b=1' : '');
  return fragment.length <= LJ_MAX_FRAGMENT ? fragment : null;
}

/// The input that `hash` (location.hash) holds: null when it holds none; {error} when it is
/// broken; else {bytes, windowsLineEnds, practise, options}.
function ljParseFragment(hash) {
  const fragment = hash.replace(/^#/, '');
  if (!fragment.includes('=')) return null;
  const fields = new Map();
  for (const part of fragment.split('&')) {
    const [key, value, extra] = part.split('=');
    if (value === undefined || extra !== undefined || fields.has(key)) {
      return {error: 'its fragment is not of the form #s=…'};
    }
    fields.set(key, value);
  }
  const data = fields.get('s');
  const known = [...fields.keys()].every((k) => ['s', 'w', 'p', 't', 'b'].includes(k));
  if (data === undefined || !known || ![...fields].every(([k, v]) => k === 's' || v === '0' || v === '1')) {
    return {error: 'its fragment is not of the form #s=…'};
  }
  if (!/^[A-Za-z0-9_-]*$/.test(data) || data.length % 4 === 1) {
    return {error: 'the schema in it is cut or changed (it is not base64url)'};
  }
  const binary = atob(data.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  const options = (fields.get('t') === '1' ? ' --notation textbook' : '') + (fields.get('b') === '1' ? ' --columns bytes' : '');
  return {bytes: bytes, windowsLineEnds: fields.get('w') === '1', practise: fields.get('p') === '1', options: options};
}
