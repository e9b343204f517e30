// Unpacks the bundle islands of this document and swaps in the panel document.
(function () {
  var FONT_TYPES = ['application/font-woff', 'application/font-woff2', 'application/x-font-woff', 'application/font-sfnt', 'application/x-font-ttf', 'application/x-font-otf', 'application/vnd.ms-fontobject'];
  var BANNER_ID = 'ft-bundle-errors';
  var BANNER_STYLE = 'position:fixed;left:12px;right:12px;bottom:12px;z-index:2147483647;font:12px/1.4 ui-monospace,Menlo,Consolas,monospace;background:#2a1215;color:#ff8a80;border:1px solid #5c2b2e;border-radius:8px;padding:10px 14px;white-space:pre-wrap;max-height:40vh;overflow:auto;margin:0';

  function setStatus(text) {
    var chip = document.getElementById('ft-status');
    if (chip) chip.textContent = text;
  }

  function isElementLoadFailure(e) {
    return !e.message && !e.error && e.target && e.target !== window;
  }

  function errorLine(e) {
    var message = e.message || (e.error && e.error.message) || e.type;
    var line = '[bundle] ' + message;
    if (e.filename) line += ' (' + String(e.filename).slice(0, 60) + ':' + e.lineno + ')';
    return line;
  }

  function appendToBanner(line) {
    var banner = document.getElementById(BANNER_ID);
    if (!banner) {
      banner = document.createElement('div');
      banner.id = BANNER_ID;
      banner.setAttribute('style', BANNER_STYLE);
      (document.body || document.documentElement).appendChild(banner);
    }
    banner.appendChild(document.createTextNode((banner.textContent ? '\n' : '') + line));
  }

  function onWindowError(e) {
    if (isElementLoadFailure(e)) {
      var t = e.target;
      console.warn('[bundle] failed to load <' + String(t.tagName).toLowerCase() + '> ' + (t.src || t.href || ''));
      return;
    }
    appendToBanner(errorLine(e));
  }

  function island(type) {
    return document.querySelector('script[type="' + type + '"]');
  }

  function base64ToBytes(text) {
    var raw = atob(text);
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function bytesToBase64(bytes) {
    var chunks = [];
    for (var i = 0; i < bytes.length; i += 0x8000) chunks.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    return btoa(chunks.join(''));
  }

  function gunzip(bytes, id) {
    if (typeof DecompressionStream !== 'function') {
      console.warn('DecompressionStream not available, asset ' + id + ' may not render');
      return Promise.resolve(bytes);
    }
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
  }

  function isFont(mime) {
    return /^font\//.test(mime) || FONT_TYPES.indexOf(mime) >= 0;
  }

  function blobAsset(bytes, mime) {
    var blob = new Blob([bytes], { type: mime });
    return { url: URL.createObjectURL(blob), blob: blob };
  }

  async function decodeAsset(id, entry) {
    try {
      var bytes = base64ToBytes(entry.data);
      if (entry.compressed) bytes = await gunzip(bytes, id);
      if (isFont(entry.mime)) {
        // Uncompressed data already is the Base64 of the final bytes.
        var data = entry.compressed ? bytesToBase64(bytes) : entry.data;
        return { url: 'data:' + entry.mime + ';base64,' + data };
      }
      return blobAsset(bytes, entry.mime);
    } catch (err) {
      console.error('[bundle] asset ' + id + ' could not be decoded:', err);
      return blobAsset(new Uint8Array(0), entry.mime);
    }
  }

  async function decodeAll(manifest) {
    var ids = Object.keys(manifest);
    var decoded = await Promise.all(ids.map(function (id) { return decodeAsset(id, manifest[id]); }));
    var assets = {};
    ids.forEach(function (id, i) { assets[id] = decoded[i]; });
    return assets;
  }

  function resourceMap(extResources, assets) {
    var map = {};
    extResources.forEach(function (r) { if (assets[r.uuid]) map[r.id] = assets[r.uuid].url; });
    return map;
  }

  function publishBlobs(assets) {
    var blobs = {};
    Object.keys(assets).forEach(function (id) { if (assets[id].blob) blobs[assets[id].url] = assets[id].blob; });
    window.__resourceBlobs = blobs;
  }

  function stripIntegrity(text) {
    return text.replace(/<[a-zA-Z][^>]*>/g, function (tag) {
      return tag.replace(/\s(?:integrity|crossorigin)(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?/gi, '');
    });
  }

  function substitute(template, assets, map) {
    var text = template;
    Object.keys(assets).forEach(function (id) { text = text.split(id).join(assets[id].url); });
    text = stripIntegrity(text);
    var mapScript = '<script>window.__resources=' + JSON.stringify(map).replace(/</g, '\\u003c') + ';</' + 'script>';
    return text.replace(/<head(\s[^>]*)?>/i, function (head) { return head + mapScript; });
  }

  function isClassicScript(el) {
    var type = (el.getAttribute('type') || '').trim().toLowerCase();
    return type === '' || type === 'module' || /^(text|application)\/(x-)?(java|ecma)script$/.test(type);
  }

  function recreate(old) {
    var fresh = document.createElement('script');
    for (var i = 0; i < old.attributes.length; i++) fresh.setAttribute(old.attributes[i].name, old.attributes[i].value);
    fresh.textContent = old.textContent;
    var settled = old.hasAttribute('src') && isClassicScript(old)
      ? new Promise(function (done) { fresh.onload = done; fresh.onerror = done; })
      : null;
    old.parentNode.replaceChild(fresh, old);
    return settled;
  }

  async function runScripts() {
    var scripts = Array.prototype.slice.call(document.querySelectorAll('script'));
    for (var i = 0; i < scripts.length; i++) {
      var settled = recreate(scripts[i]);
      if (settled) await settled;
    }
  }

  async function boot() {
    var manifestEl = island('__bundler/manifest');
    var templateEl = island('__bundler/template');
    if (!manifestEl || !templateEl) {
      setStatus('Error: missing bundle data');
      return;
    }
    try {
      var manifest = JSON.parse(manifestEl.textContent);
      var template = JSON.parse(templateEl.textContent);
      var extEl = island('__bundler/ext_resources');
      var extResources = extEl ? JSON.parse(extEl.textContent) : [];
      var orderEl = island('__bundler/page_order');
      window.__pageOrder = orderEl ? JSON.parse(orderEl.textContent) : [];

      setStatus('Unpacking ' + Object.keys(manifest).length + ' assets...');
      var assets = await decodeAll(manifest);
      var map = resourceMap(extResources, assets);
      publishBlobs(assets);

      setStatus('Rendering...');
      var text = substitute(template, assets, map);
      var next = new DOMParser().parseFromString(text, 'text/html');
      document.replaceChild(document.adoptNode(next.documentElement), document.documentElement);
      await runScripts();
    } catch (err) {
      setStatus('Error unpacking: ' + (err && err.message ? err.message : String(err)));
      console.error('[bundle] boot failed:', err);
    }
  }

  window.addEventListener('error', onWindowError, true);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', boot);
  else boot();
})();
